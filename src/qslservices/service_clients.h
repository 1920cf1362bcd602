// The network side of the QSL services: the LoTW report, the QRZ Logbook API and eQSL's upload
// and inbox, over HTTPS (platform/http). Blocking: run on a worker. Network failures throw
// HttpError; what a service answered is returned read (service_replies.h).
#pragma once

#include <string>
#include <vector>

#include "qslservices/service_replies.h"

namespace qslservices {

// The services' addresses: real HTTPS defaults, each replaced for a run by HALVORAN_LOTW_URL (the
// report), HALVORAN_QRZLOG_URL (the API) or HALVORAN_EQSL_URL (the folder of ImportADIF.cfm and
// DownloadInBox.cfm) when that is an https:// address; HALVORAN_CA_BUNDLE adds an authority and
// HALVORAN_TQSL names the tqsl program.
struct ServiceSettings {
    std::string lotw_report_url = "https://lotw.arrl.org/lotwuser/lotwreport.adi";
    std::string qrzlog_url = "https://logbook.qrz.com/api";
    std::string eqsl_url = "https://www.eqsl.cc/qslcard/";
    std::string ca_bundle;
    std::string tqsl;  // HALVORAN_TQSL, "" when unset
    std::string user_agent;
    int timeout_seconds = 30;
    static ServiceSettings from_environment(std::string user_agent);
};

// The LoTW report of confirmations since `since` ("" for all).
ConfirmationReport download_lotw(const ServiceSettings& s, const std::string& login, const std::string& password,
                                 const std::string& since, const std::string& own_call);

// ACTION=INSERT of one contact's ADIF record.
QrzReply qrz_insert(const ServiceSettings& s, const std::string& api_key, const std::string& adif_record);

// ImportADIF.cfm with the ADIF document as the file "Filename"; the reply's messages.
std::vector<std::string> eqsl_upload(const ServiceSettings& s, const std::string& user, const std::string& password,
                                     const std::string& adif_document);

// DownloadInBox.cfm (RcvdSince YYYYMMDDHHMM when not ""), then the .adi file its page links to.
// A page without the link gives a report whose error is the page's messages.
ConfirmationReport eqsl_download(const ServiceSettings& s, const std::string& user, const std::string& password,
                                 const std::string& qth_nickname, const std::string& rcvd_since);

}  // namespace qslservices
