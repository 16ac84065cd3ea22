// The area above every report area: the report-query wrapper and the filter dialogs by id.
// It asks each report area in turn for a call's id (sales_reports so far; another report
// area joins by adding its `<area>Report`, spec and comparison items below and its name to
// `uses`). Nothing of it is used by another area. Runs on the data worker thread.
#pragma once
