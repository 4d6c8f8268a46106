// SPDX-License-Identifier: GPL-3.0-or-later
// A camera command's reply body: the tagged value of every control id the
// commands read, the query-all tags, and the bare number of the frame-rate
// reply.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/R5NCOM.h"
#include "platform/StringUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    using namespace R5NControlID;
    const uint32_t ids[] = {Brightness, PowerLineFrequency, Backlight, Focus, Rotate, Lamp, Freeze, OneTouchAF};
    for (uint32_t id : ids) (void)R5NCOM::taggedValue(body, id);
    for (QueryKind k : {Min, Max, Current, Default}) {
        (void)R5NCOM::taggedValue(body, queryAllTag(Brightness, k));
        (void)R5NCOM::taggedValue(body, queryAllTag(PowerLineFrequency, k));
    }
    (void)integerValue(body);
    (void)integerValue(QString::fromUtf8(body.data(), qsizetype(body.size())));
    return 0;
}
