ALTER TABLE tax ADD level text DEFAULT 'overall' NOT NULL
  CONSTRAINT tax_level_check CHECK (level IN ('overall','item'));
