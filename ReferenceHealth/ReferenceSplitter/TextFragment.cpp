/*
 * Gives TextFragment and PageSize equality, hashing and JSON conversion by describing each
 * record's fields once in a constexpr table built with QuorlatSupport::recordFields. Each of the
 * four operations per record only delegates to its table, so that field list decides which members
 * are compared, hashed, written and read.
 */
#include "ReferenceHealth/ReferenceSplitter/TextFragment.h"

#include "QuorlatSupport/RecordFields.h"
#include "ReferenceHealth/ReferenceSplitter/JSONForms.h"

namespace ReferenceHealth {

namespace {

using QuorlatSupport::field;
using QuorlatSupport::NumberNamedByKey;

// A member added to TextFragment but left out of this list takes no part in ==, hash or the JSON
// forms, since those reach the record only through this table.
constexpr auto textFragmentFields = QuorlatSupport::recordFields(
    "TextFragment", QuorlatSupport::NestedErrors::atKey, field("page", &TextFragment::page),
    field("text", &TextFragment::text), field("minX", &TextFragment::minX, NumberNamedByKey{}),
    field("maxX", &TextFragment::maxX, NumberNamedByKey{}), field("minY", &TextFragment::minY, NumberNamedByKey{}),
    field("maxY", &TextFragment::maxY, NumberNamedByKey{}));

constexpr auto pageSizeFields = QuorlatSupport::recordFields(
    "PageSize", QuorlatSupport::NestedErrors::atKey, field("page", &PageSize::page),
    field("width", &PageSize::width, NumberNamedByKey{}), field("height", &PageSize::height, NumberNamedByKey{}));

}  // namespace

bool TextFragment::operator==(const TextFragment& o) const { return textFragmentFields.equal(*this, o); }
std::size_t TextFragment::hash() const { return textFragmentFields.hash(*this); }
QuorlatSupport::Json toJSON(const TextFragment& record) { return textFragmentFields.toJSON(record); }
// The As<TextFragment> tag only picks this overload; the record is built entirely by the table's
// fromJSON.
TextFragment fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<TextFragment>) {
    return textFragmentFields.fromJSON(json);
}

bool PageSize::operator==(const PageSize& o) const { return pageSizeFields.equal(*this, o); }
std::size_t PageSize::hash() const { return pageSizeFields.hash(*this); }
QuorlatSupport::Json toJSON(const PageSize& record) { return pageSizeFields.toJSON(record); }
PageSize fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<PageSize>) {
    return pageSizeFields.fromJSON(json);
}

}  // namespace ReferenceHealth
