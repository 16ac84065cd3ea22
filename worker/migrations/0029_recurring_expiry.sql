ALTER TABLE recurring_invoice ADD expiry_ack integer DEFAULT false NOT NULL;
