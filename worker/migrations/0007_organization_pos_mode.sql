ALTER TABLE organization ADD pos_mode integer DEFAULT false NOT NULL;
