ALTER TABLE organization ADD accent text DEFAULT 'blue' NOT NULL;
