#include "ReferenceHealth/ReferenceSplitter/SectionLine.h"

#include "QuorlatSupport/Hash.h"
#include "ReferenceHealth/ReferenceSplitter/JSONForms.h"

namespace ReferenceHealth {

bool SectionLine::operator==(const SectionLine& other) const {
    return QuorlatSupport::fieldEqual(text, other.text) && page == other.page && minX == other.minX &&
           maxX == other.maxX && minY == other.minY && height == other.height && column == other.column;
}

std::size_t SectionLine::hash() const {
    QuorlatSupport::Hasher h;
    h.add(text);
    h.add(page);
    h.add(minX);
    h.add(maxX);
    h.add(minY);
    h.add(height);
    h.add(column);
    return h.value();
}

namespace {

void putNumber(QuorlatSupport::Json& json, const char* key, const std::optional<double>& value) {
    if (value) json[key] = QuorlatSupport::finiteNumber(*value, key);
}

}  // namespace

QuorlatSupport::Json toJSON(const SectionLine& record) {
    QuorlatSupport::Json json = QuorlatSupport::Json::object();
    json["text"] = record.text;
    QuorlatSupport::putOptional(json, "page", record.page);
    putNumber(json, "minX", record.minX);
    putNumber(json, "maxX", record.maxX);
    putNumber(json, "minY", record.minY);
    putNumber(json, "height", record.height);
    QuorlatSupport::putOptional(json, "column", record.column);
    return json;
}

SectionLine fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<SectionLine>) {
    QuorlatSupport::JsonReader r(json, "SectionLine");
    SectionLine line;
    line.text = r.string("text");
    line.page = r.optionalInteger("page");
    line.minX = r.optionalNumber("minX");
    line.maxX = r.optionalNumber("maxX");
    line.minY = r.optionalNumber("minY");
    line.height = r.optionalNumber("height");
    line.column = r.optionalInteger("column");
    return line;
}

}  // namespace ReferenceHealth
