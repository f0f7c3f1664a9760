// The update feed parser and the update selection over whatever it accepts: never a crash, and
// every item it keeps is a usable one.
#include "platform/updates/Appcast.h"
#include "platform/updates/UpdateSignature.h"
#include "platform/updates/UpdateVersion.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The result is a variant: only an accepted feed is checked, and a refusal ends the input.
    const auto result = updates::parseAppcast(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (const auto* feed = std::get_if<updates::Appcast>(&result)) {
        for (const auto& item : feed->items) {
            // Each kept item must carry a version that isVersion accepts, a signature of size 64,
            // a positive length, an architecture, and one of the two known kinds.
            if (!updates::isVersion(item.version) || item.enclosure.signature.size() != 64 || item.enclosure.length <= 0
                || item.enclosure.arch.isEmpty()
                || (item.enclosure.kind != QLatin1String(updates::kKindFolder)
                    && item.enclosure.kind != QLatin1String(updates::kKindAppImage)))
                std::abort();
        }
        // With these fixed criteria, any chosen item must compare as newer than 0.1.0
        // (compareVersions gives 1) and match the architecture and kind.
        updates::SelectionCriteria criteria;
        criteria.currentVersion = QStringLiteral("0.1.0");
        criteria.arch = QStringLiteral("x86_64");
        criteria.kind = QString::fromLatin1(updates::kKindFolder);
        criteria.systemVersion = QStringLiteral("12");
        if (auto chosen = updates::selectUpdate(feed->items, criteria)) {
            if (updates::compareVersions(chosen->version, criteria.currentVersion) != 1
                || chosen->enclosure.arch != criteria.arch || chosen->enclosure.kind != criteria.kind)
                std::abort();
        }
    }
    return 0;
}
