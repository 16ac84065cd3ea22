ALTER TABLE organization ADD onboarded integer DEFAULT false NOT NULL;
--> statement-breakpoint
-- Shops that already exist have made their first-start choices long ago.
UPDATE organization SET onboarded = 1;
