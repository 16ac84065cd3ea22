ALTER TABLE document ADD adjustment integer DEFAULT 0 NOT NULL;
