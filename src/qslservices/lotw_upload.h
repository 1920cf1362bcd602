// Signing and uploading contacts to LoTW with TrustedQSL: the contacts' ADIF in a file of its own
// folder, `tqsl` run on it with an argument list, its result read. Blocking: run on a worker;
// the cancel signal ends tqsl.
#pragma once

#include <string>

#include "platform/process.h"
#include "qslservices/tqsl_result.h"

namespace qslservices {

// program: the tqsl to run ("" when none was found: an unknown result saying so). work_dir: a
// folder for the file (created, and removed with the file afterwards).
TqslResult upload_with_tqsl(const std::string& program, const std::string& location, const std::string& adif_text,
                            const std::string& work_dir, process::CancelSignal* cancel);

}  // namespace qslservices
