ALTER TABLE product ADD track_made_on integer DEFAULT false NOT NULL;
--> statement-breakpoint
-- Batch products whose batches already carry made-on dates keep asking for them.
UPDATE product SET track_made_on = 1
WHERE batch_mode <> 'off'
  AND EXISTS (
    SELECT 1 FROM product_batch b WHERE b.product_id = product.id AND b.made_on IS NOT NULL
  );
