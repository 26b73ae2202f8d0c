// `velkaram inspect --json` on fuzzed documents: the report is taken from whatever
// loaded (with frame times from the input's first bytes) or from the failed load's
// messages and boxes, which carry names straight out of the file. The output must be
// one valid JSON document in well-formed UTF-8 whatever bytes the names hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzFactory.h"
#include "JsonCheck.h"
#include "document/LoadedDocument.h"
#include "velkaram/InspectJson.h"
#include "velkaram/InspectReport.h"
#include "velkaram/InspectText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClassFactoryC& factory = fuzz::document_factory();
    LoadedDocument doc = load_document_memory(factory, data, size);

    velkaram::InspectReport report;
    report.file = "fuzz.dmo";
    report.plugin_folder = "plugins";
    report.classes = velkaram::report_classes(factory);
    report.result = doc.result();
    report.loaded = doc.loaded();
    report.messages = doc.messages();
    for (const LoadBox& box : doc.boxes()) report.boxes.push_back(velkaram::BoxReport{box.caption, box.text, "error"});
    if (report.loaded) {
        // Three frame times taken from the document's last bytes, where the fuzzer
        // can change them without breaking the chunks before.
        std::vector<int32_t> times{0};
        for (size_t at = 0; at + 4 <= size && times.size() < 3; at += 4) {
            int32_t t;
            std::memcpy(&t, data + size - 4 - at, 4);
            times.push_back(t);
        }
        velkaram::report_document(report, doc.scene(), doc.files(), doc.devices(), doc.music(), times);
    }
    const std::string json = velkaram::inspect_json(report);
    if (!fuzz::is_valid_json(json)) {
        std::fwrite(json.data(), 1, json.size(), stderr);
        std::fputs("\ninspect_json: the output above is not valid JSON in UTF-8\n", stderr);
        std::abort();
    }
    // The text form must get through the same report.
    (void)velkaram::inspect_text(report);
    return 0;
}
