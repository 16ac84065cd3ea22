ALTER TABLE organization ADD settings text DEFAULT '{}' NOT NULL;
