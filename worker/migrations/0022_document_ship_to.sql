ALTER TABLE document ADD ship_to text;
--> statement-breakpoint
ALTER TABLE document ADD hide_ship_to integer DEFAULT false NOT NULL;
--> statement-breakpoint
DROP TRIGGER trg_document_void_immutable;
--> statement-breakpoint
-- A void document changes once more, only to be marked deleted; every column but
-- deleted_at and the edit bookkeeping (updated_at, version) stays as it was.
CREATE TRIGGER trg_document_void_immutable
BEFORE UPDATE ON document
FOR EACH ROW WHEN OLD.status = 'void' AND NOT (
  OLD.deleted_at IS NULL
  AND NEW.deleted_at IS NOT NULL
  AND NEW.status = 'void'
  AND NEW.id IS OLD.id
  AND NEW.org_id IS OLD.org_id
  AND NEW.type IS OLD.type
  AND NEW.seq IS OLD.seq
  AND NEW.number IS OLD.number
  AND NEW.party_id IS OLD.party_id
  AND NEW.issue_date IS OLD.issue_date
  AND NEW.due_date IS OLD.due_date
  AND NEW.is_pos IS OLD.is_pos
  AND NEW.subtotal IS OLD.subtotal
  AND NEW.discount_total IS OLD.discount_total
  AND NEW.taxable_total IS OLD.taxable_total
  AND NEW.inclusive_tax_total IS OLD.inclusive_tax_total
  AND NEW.exclusive_tax_total IS OLD.exclusive_tax_total
  AND NEW.withholding_total IS OLD.withholding_total
  AND NEW.shipping IS OLD.shipping
  AND NEW.total IS OLD.total
  AND NEW.discount_level IS OLD.discount_level
  AND NEW.discount_kind IS OLD.discount_kind
  AND NEW.discount_value IS OLD.discount_value
  AND NEW.note IS OLD.note
  AND NEW.terms IS OLD.terms
  AND NEW.source_document_id IS OLD.source_document_id
  AND NEW.voided_at IS OLD.voided_at
  AND NEW.void_reason IS OLD.void_reason
  AND NEW.created_by IS OLD.created_by
  AND NEW.created_at IS OLD.created_at
  AND NEW.adjustment IS OLD.adjustment
  AND NEW.head_note IS OLD.head_note
  AND NEW.foot_note IS OLD.foot_note
  AND NEW.custom_values IS OLD.custom_values
  AND NEW.signature IS OLD.signature
  AND NEW.images IS OLD.images
  AND NEW.manual_status IS OLD.manual_status
  AND NEW.ship_to IS OLD.ship_to
  AND NEW.hide_ship_to IS OLD.hide_ship_to
)
BEGIN
  SELECT RAISE(ABORT, 'document.void_immutable');
END;
