-- Issued and void documents are never deleted; drafts go with their lines (cascades).
CREATE TRIGGER trg_document_no_delete_unless_draft
BEFORE DELETE ON document
FOR EACH ROW WHEN OLD.status <> 'draft'
BEGIN
  SELECT RAISE(ABORT, 'document.not_draft');
END;
--> statement-breakpoint
-- A void document is final: nothing about it may change.
CREATE TRIGGER trg_document_void_immutable
BEFORE UPDATE ON document
FOR EACH ROW WHEN OLD.status = 'void'
BEGIN
  SELECT RAISE(ABORT, 'document.void_immutable');
END;
