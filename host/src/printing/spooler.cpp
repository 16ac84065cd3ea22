#include "printing/spooler.hpp"

#include <cups/cups.h>

#include <memory>

namespace vorn::host::printing {
namespace {

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;
using Reply = std::unique_ptr<ipp_t, IppDelete>;

// A refused or unreachable server answers at once; a hung one gets 30 s.
Connection connect() {
  return Connection(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                 /*blocking=*/1, /*msec=*/30'000, nullptr));
}

bool succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

// One enumeration: false when the server cannot be asked or answers with an error.
bool enumerate(http_t* http, std::vector<PrinterInfo>& out) {
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  static const char* const wanted[] = {"printer-name"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr,
                wanted);
  Reply reply(cupsDoRequest(http, request, "/"));  // frees the request
  const ipp_status_t status = cupsLastError();
  // A server without any printer answers "not found" for the list.
  if (status == IPP_STATUS_ERROR_NOT_FOUND) return true;
  if (!reply || !succeeded(status)) return false;
  for (ipp_attribute_t* a = ippFirstAttribute(reply.get()); a; a = ippNextAttribute(reply.get())) {
    const char* name = ippGetName(a);
    if (!name || std::string_view(name) != "printer-name" || ippGetValueTag(a) != IPP_TAG_NAME)
      continue;
    const char* text = ippGetString(a, 0, nullptr);
    if (text && *text) out.push_back({text, false});
  }
  return true;
}

std::string openFailure(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
      return "print.access_denied";
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
      return "print.no_printer";
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
      return "print.raw_refused";
    default:
      return "print.failed";
  }
}

}  // namespace

PrinterList listPrinters() {
  PrinterList list;
  for (int attempt = 0; attempt < 3; ++attempt) {
    list.printers.clear();
    Connection http = connect();
    if (!http || !enumerate(http.get(), list.printers)) continue;
    // The user's default (lpoptions, LPDEST, PRINTER), else the server's.
    const char* fallback = cupsGetDefault2(http.get());
    if (fallback) {
      const std::string name = fallback;
      for (PrinterInfo& p : list.printers) p.isDefault = p.name == name;
    }
    return list;
  }
  list.printers.clear();
  list.failure = "print.list_failed";
  return list;
}

std::string printRaw(const std::string& printer, std::string_view bytes) {
  Connection http = connect();
  if (!http) return "print.failed";
  const int job = cupsCreateJob(http.get(), printer.c_str(), kRawJobTitle, 0, nullptr);
  if (job <= 0) return openFailure(cupsLastError());
  auto abandon = [&](std::string failure) {
    cupsCancelJob2(http.get(), printer.c_str(), job, /*purge=*/1);
    return failure;
  };
  if (cupsStartDocument(http.get(), printer.c_str(), job, kRawJobTitle, CUPS_FORMAT_RAW,
                        /*last_document=*/1) != HTTP_STATUS_CONTINUE)
    return abandon("print.raw_refused");
  for (std::size_t at = 0; at < bytes.size(); at += kSpoolWritePiece) {
    const std::string_view piece = bytes.substr(at, kSpoolWritePiece);
    if (cupsWriteRequestData(http.get(), piece.data(), piece.size()) != HTTP_STATUS_CONTINUE) {
      cupsFinishDocument(http.get(), printer.c_str());
      return abandon("print.write_failed");
    }
  }
  // The server answers the document only once it has all of it: that answer is the
  // acceptance the command reports.
  const ipp_status_t finished = cupsFinishDocument(http.get(), printer.c_str());
  if (finished == IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED) return abandon("print.raw_refused");
  if (!succeeded(finished)) return abandon("print.write_failed");
  return "";
}

}  // namespace vorn::host::printing
