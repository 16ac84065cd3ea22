ALTER TABLE document ADD images text;
