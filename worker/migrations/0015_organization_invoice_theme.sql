ALTER TABLE organization ADD invoice_theme text DEFAULT '#3989c6' NOT NULL;
