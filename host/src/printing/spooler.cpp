#include "printing/spooler.hpp"

#include <cups/cups.h>
#include <dlfcn.h>

#include <memory>
#include <type_traits>

namespace vorn::host::printing {
namespace {

// The CUPS library is loaded the first time a printer is listed or a job is sent, not when
// the program starts: with the TLS and service-discovery libraries it brings, it would
// stretch every start, and most starts print nothing before the home page is up.
struct CupsLibrary {
  decltype(&::httpConnect2) httpConnect2;
  decltype(&::httpClose) httpClose;
  decltype(&::cupsServer) cupsServer;
  decltype(&::ippPort) ippPort;
  decltype(&::cupsEncryption) cupsEncryption;
  decltype(&::ippNewRequest) ippNewRequest;
  decltype(&::ippAddStrings) ippAddStrings;
  decltype(&::ippDelete) ippDelete;
  decltype(&::cupsDoRequest) cupsDoRequest;
  decltype(&::cupsLastError) cupsLastError;
  decltype(&::ippFirstAttribute) ippFirstAttribute;
  decltype(&::ippNextAttribute) ippNextAttribute;
  decltype(&::ippGetName) ippGetName;
  decltype(&::ippGetValueTag) ippGetValueTag;
  decltype(&::ippGetString) ippGetString;
  decltype(&::cupsGetDefault2) cupsGetDefault2;
  decltype(&::cupsCreateJob) cupsCreateJob;
  decltype(&::cupsCancelJob2) cupsCancelJob2;
  decltype(&::cupsStartDocument) cupsStartDocument;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData;
  decltype(&::cupsFinishDocument) cupsFinishDocument;
};

// The library, or nullptr when it cannot be loaded (then nothing can be printed to CUPS,
// as with a server that cannot be reached). Loaded once, never unloaded.
const CupsLibrary* cupsLibrary() {
  static const CupsLibrary* const loaded = []() -> const CupsLibrary* {
    void* handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static CupsLibrary library;
    bool complete = true;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
      complete = complete && fn != nullptr;
    };
    CupsLibrary& l = library;
    bind(l.httpConnect2, "httpConnect2");
    bind(l.httpClose, "httpClose");
    bind(l.cupsServer, "cupsServer");
    bind(l.ippPort, "ippPort");
    bind(l.cupsEncryption, "cupsEncryption");
    bind(l.ippNewRequest, "ippNewRequest");
    bind(l.ippAddStrings, "ippAddStrings");
    bind(l.ippDelete, "ippDelete");
    bind(l.cupsDoRequest, "cupsDoRequest");
    bind(l.cupsLastError, "cupsLastError");
    bind(l.ippFirstAttribute, "ippFirstAttribute");
    bind(l.ippNextAttribute, "ippNextAttribute");
    bind(l.ippGetName, "ippGetName");
    bind(l.ippGetValueTag, "ippGetValueTag");
    bind(l.ippGetString, "ippGetString");
    bind(l.cupsGetDefault2, "cupsGetDefault2");
    bind(l.cupsCreateJob, "cupsCreateJob");
    bind(l.cupsCancelJob2, "cupsCancelJob2");
    bind(l.cupsStartDocument, "cupsStartDocument");
    bind(l.cupsWriteRequestData, "cupsWriteRequestData");
    bind(l.cupsFinishDocument, "cupsFinishDocument");
    return complete ? &library : nullptr;
  }();
  return loaded;
}

struct HttpClose {
  void operator()(http_t* http) const { cupsLibrary()->httpClose(http); }
};
struct IppDelete {
  void operator()(ipp_t* ipp) const { cupsLibrary()->ippDelete(ipp); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;
using Reply = std::unique_ptr<ipp_t, IppDelete>;

// A refused or unreachable server answers at once; a hung one gets 30 s. None without the
// library.
Connection connect() {
  const CupsLibrary* cups = cupsLibrary();
  if (!cups) return nullptr;
  return Connection(cups->httpConnect2(cups->cupsServer(), cups->ippPort(), nullptr, AF_UNSPEC,
                                       cups->cupsEncryption(), /*blocking=*/1, /*msec=*/30'000,
                                       nullptr));
}

// Past a successful connect(), the library is loaded.
const CupsLibrary& cups() { return *cupsLibrary(); }

bool succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

// One enumeration: false when the server cannot be asked or answers with an error.
bool enumerate(http_t* http, std::vector<PrinterInfo>& out) {
  ipp_t* request = cups().ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  static const char* const wanted[] = {"printer-name"};
  cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr,
                wanted);
  Reply reply(cups().cupsDoRequest(http, request, "/"));  // frees the request
  const ipp_status_t status = cups().cupsLastError();
  // A server without any printer answers "not found" for the list.
  if (status == IPP_STATUS_ERROR_NOT_FOUND) return true;
  if (!reply || !succeeded(status)) return false;
  for (ipp_attribute_t* a = cups().ippFirstAttribute(reply.get()); a; a = cups().ippNextAttribute(reply.get())) {
    const char* name = cups().ippGetName(a);
    if (!name || std::string_view(name) != "printer-name" || cups().ippGetValueTag(a) != IPP_TAG_NAME)
      continue;
    const char* text = cups().ippGetString(a, 0, nullptr);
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
    const char* fallback = cups().cupsGetDefault2(http.get());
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
  const int job = cups().cupsCreateJob(http.get(), printer.c_str(), kRawJobTitle, 0, nullptr);
  if (job <= 0) return openFailure(cups().cupsLastError());
  auto abandon = [&](std::string failure) {
    cups().cupsCancelJob2(http.get(), printer.c_str(), job, /*purge=*/1);
    return failure;
  };
  if (cups().cupsStartDocument(http.get(), printer.c_str(), job, kRawJobTitle, CUPS_FORMAT_RAW,
                        /*last_document=*/1) != HTTP_STATUS_CONTINUE)
    return abandon("print.raw_refused");
  for (std::size_t at = 0; at < bytes.size(); at += kSpoolWritePiece) {
    const std::string_view piece = bytes.substr(at, kSpoolWritePiece);
    if (cups().cupsWriteRequestData(http.get(), piece.data(), piece.size()) != HTTP_STATUS_CONTINUE) {
      cups().cupsFinishDocument(http.get(), printer.c_str());
      return abandon("print.write_failed");
    }
  }
  // The server answers the document only once it has all of it: that answer is the
  // acceptance the command reports.
  const ipp_status_t finished = cups().cupsFinishDocument(http.get(), printer.c_str());
  if (finished == IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED) return abandon("print.raw_refused");
  if (!succeeded(finished)) return abandon("print.write_failed");
  return "";
}

}  // namespace vorn::host::printing
