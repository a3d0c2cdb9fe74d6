#include "ReferenceHealth/ReferenceSplitter/SectionLine.h"

#include "ReferenceHealth/Support/Hash.h"

namespace ReferenceHealth {

bool SectionLine::operator==(const SectionLine& other) const {
    return Support::fieldEqual(text, other.text) && page == other.page && minX == other.minX && maxX == other.maxX &&
           minY == other.minY && height == other.height && column == other.column;
}

std::size_t SectionLine::hash() const {
    Support::Hasher h;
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

void putNumber(Support::Json& json, const char* key, const std::optional<double>& value) {
    if (value) json[key] = Support::finiteNumber(*value, key);
}

}  // namespace

Support::Json SectionLine::toJSON() const {
    Support::Json json = Support::Json::object();
    json["text"] = text;
    Support::putOptional(json, "page", page);
    putNumber(json, "minX", minX);
    putNumber(json, "maxX", maxX);
    putNumber(json, "minY", minY);
    putNumber(json, "height", height);
    Support::putOptional(json, "column", column);
    return json;
}

SectionLine SectionLine::fromJSON(const Support::Json& json) {
    Support::JsonReader r(json, "SectionLine");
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
