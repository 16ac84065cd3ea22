ALTER TABLE document ADD manual_status text;
