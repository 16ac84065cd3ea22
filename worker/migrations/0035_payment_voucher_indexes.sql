CREATE INDEX payment_org_voucher_idx ON payment (org_id, voucher_no);
--> statement-breakpoint
CREATE INDEX payment_legacy_idx ON payment (org_id, created_at)
  WHERE kind = 'receipt' AND voucher_no IS NULL;
