/*
 * Builds a signing setup in a temporary folder by running openssl: a root certificate, a user
 * certificate signed by it, then the key, station and settings files for tqsl. Steps read files
 * written by earlier ones, so their order matters, and an openssl failure throws. HOME and TQSLDIR
 * are redirected last, once the files are in place.
 */
#include "support/tqsl_fixture.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/process.h"
#include "support/https_server.h"

namespace fs = std::filesystem;

namespace {

void openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = process::run(argv);
    if (!r.started || r.exit_code != 0) throw std::runtime_error("openssl failed: " + r.error + r.output);
}

// The extension value as its plain ASCII bytes, the form tqsl reads ("DER:32:33:30" for "230").
std::string der_ascii(const std::string& s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "DER:";
    for (unsigned char c : s) {
        // More than the four characters of "DER:" means a byte is already written, so a colon must
        // come before the next.
        if (out.size() > 4) out += ':';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

}  // namespace

TqslFixture::TqslFixture(const std::string& upload_url) {
    const fs::path base = dir_.path();
    const fs::path tq = base / "tqsl";
    fs::create_directories(tq / "certs");
    fs::create_directories(tq / "keys");
    fs::create_directories(base / "home");
    const std::string b = base.string();
    // -nodes leaves the key unencrypted, so signing with it needs no passphrase; CA:TRUE and
    // keyCertSign let this root sign the user certificate below.
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", b + "/root.key", "-out", b + "/root.pem",
             "-days", "3650", "-subj", "/CN=Test LoTW Root/O=Test", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=keyCertSign,cRLSign"});
    // oid_section gives the numeric OID the name callsign, which [dn] then uses; prompt = no takes
    // the subject from this file instead of asking.
    write_file(base / "req.cnf",
               "oid_section = oids\n[oids]\ncallsign = 1.3.6.1.4.1.12348.1.1\n[req]\ndistinguished_name = dn\n"
               "prompt = no\n[dn]\ncallsign = TE1ST\nCN = Test Operator\n");
    write_file(base / "ext.cnf", "[ext]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                                 "1.3.6.1.4.1.12348.1.2=" + der_ascii("2000-01-01") + "\n"
                                 "1.3.6.1.4.1.12348.1.3=" + der_ascii("2030-12-31") + "\n"
                                 "1.3.6.1.4.1.12348.1.4=" + der_ascii("230") + "\n");
    openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", b + "/user.key"});
    openssl({"pkey", "-in", b + "/user.key", "-pubout", "-out", b + "/user.pub"});
    openssl({"req", "-new", "-key", b + "/user.key", "-out", b + "/user.csr", "-config", b + "/req.cnf"});
    openssl({"x509", "-req", "-in", b + "/user.csr", "-CA", b + "/root.pem", "-CAkey", b + "/root.key",
             "-CAcreateserial", "-out", b + "/user.pem", "-days", "3650", "-extfile", b + "/ext.cnf", "-extensions",
             "ext"});
    fs::copy_file(base / "root.pem", tq / "certs" / "root");
    fs::copy_file(base / "user.pem", tq / "certs" / "user");
    const std::string key = read_file(base / "user.key"), pub = read_file(base / "user.pub");
    // Each number is the byte length of the value after it, the PEM newlines included. The 5 is
    // fixed and must match kCall, which req.cnf and station_data also spell out.
    write_file(tq / "keys" / kCall, std::string("<CALLSIGN:5>") + kCall + "<PRIVATE_KEY:" + std::to_string(key.size()) +
                                        ">" + key + "<PUBLIC_KEY:" + std::to_string(pub.size()) + ">" + pub + "<eor>\n");
    write_file(tq / "station_data",
               "<StationDataFile><StationData name=\"Test Home\"><CALL>TE1ST</CALL><DXCC>230</DXCC>"
               "<GRIDSQUARE>JO62</GRIDSQUARE><ITUZ>28</ITUZ><CQZ>14</CQZ></StationData></StationDataFile>\n");
    // tqsl trusts the test servers' authority through its own bundle file.
    fs::copy_file(test_ca_file(), tq / "ca-bundle.crt");
    write_file(base / "home" / ".tqslapp", "[LogUpload]\nUploadURL=" + upload_url + "\n");
    tqsl_dir_ = tq.string();
    // Both guards are declared after dir_, so they restore the variables before the folder is
    // removed.
    home_.emplace("HOME", (base / "home").string());
    tqsldir_.emplace("TQSLDIR", tqsl_dir_);
}

std::string TqslFixture::accepted_page() {
    return "<html><body><!-- .UPL.  accepted -->\n<!-- .UPLMESSAGE. File queued for processing -->\n"
           "File queued for processing</body></html>\n";
}

// The message goes unescaped into both the marker comment and the visible text, so it must not
// contain the end of an HTML comment.
std::string TqslFixture::rejected_page(const std::string& message) {
    return "<html><body><!-- .UPL.  rejected -->\n<!-- .UPLMESSAGE. " + message + " -->\n" + message +
           "</body></html>\n";
}
