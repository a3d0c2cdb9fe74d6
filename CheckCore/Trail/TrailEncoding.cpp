// Writing the trail file: the JSON text of the trail produced member by
// member, in the bytes a dump of Trail::toJSON() with an indent of 2 gives
// (keys in sorted order, members under unknown keys merged in among them),
// without building the tree first.

#include "CheckCore/Records/JSONForms.h"
#include "CheckCore/Trail/JSONForms.h"
#include "CheckCore/Trail/Trail.h"
#include "CheckCore/Trail/TrailKeys.h"
#include "QuorlatSupport/JsonWriter.h"
#include "QuorlatSupport/RawValue.h"

namespace CheckCore {

namespace {

using QuorlatSupport::JsonWriter;

// The members of one object: known keys are written by the caller in
// sorted order, each announced with `key`, which first writes the unknown
// members that sort before it; `end` writes the rest and closes the object.
// An unknown member under a name the record uses itself is never written.
class Members {
public:
    // The object is opened at once, so a Members must be created exactly where the value of its
    // object belongs. Merging the unknown members relies on their iteration running in ascending
    // key order.
    Members(JsonWriter& w, TrailKeys::Keys known, const Trail::UnknownKeys* unknown = nullptr)
        : w_(w), known_(known), unknown_(unknown) {
        if (unknown_) next_ = unknown_->begin();
        w_.beginObject();
    }

    // Returns the writer, so the caller writes the value for this key straight after. With unknown
    // names "aa" and "zz", announcing "checks" first writes "aa".
    JsonWriter& key(std::string_view key) {
        flushBefore(&key);
        w_.key(key);
        return w_;
    }

    // A null key makes the flush write every unknown member still left before the object closes.
    void end() {
        flushBefore(nullptr);
        w_.endObject();
    }

private:
    // Stops at the first unknown name that does not sort before the key, so a name equal to it
    // waits for a later call. A name in the record's known set is stepped past there without being
    // written. The stored value is parsed again before it is written, so its layout follows this
    // writer's indent.
    void flushBefore(const std::string_view* key) {
        if (!unknown_) return;
        for (; next_ != unknown_->end() && (!key || std::string_view(next_->first) < *key); ++next_) {
            if (TrailKeys::isKnown(known_, next_->first)) continue;
            w_.key(next_->first);
            w_.value(QuorlatSupport::parseJson(next_->second));
        }
    }

    JsonWriter& w_;
    TrailKeys::Keys known_;
    const Trail::UnknownKeys* unknown_;
    // First unknown member not yet written or skipped. It is only set and read when unknown_ is
    // not null.
    Trail::UnknownKeys::const_iterator next_;
};

// An empty list still writes an empty array, never null.
void writeStrings(JsonWriter& w, const std::vector<std::string>& list) {
    w.beginArray();
    for (const auto& s : list) w.string(s);
    w.endArray();
}

// Enumerations go out as their raw string value.
template <typename T>
void writeRaw(JsonWriter& w, T value) {
    w.string(QuorlatSupport::rawValue(value));
}

// Keys are written by hand in sorted order. Absent optional fields are left out, not written as
// null. rules is always present.
void write(JsonWriter& w, const JudgeMethod& m) {
    w.beginObject();
    if (m.model) {
        w.key("model");
        w.string(*m.model);
    }
    if (m.prompt) {
        w.key("prompt");
        w.string(*m.prompt);
    }
    w.key("rules");
    w.integer(m.rules);
    w.endObject();
}

// Sorted keys; both term lists are always written, even when empty, while found_by appears only
// when set.
void write(JsonWriter& w, const HedgeSignal& h) {
    w.beginObject();
    w.key("claim_terms");
    writeStrings(w, h.claimTerms);
    w.key("evidence_terms");
    writeStrings(w, h.evidenceTerms);
    if (h.foundBy) {
        w.key("found_by");
        w.string(*h.foundBy);
    }
    w.key("kinds");
    w.beginArray();
    for (auto kind : h.kinds) writeRaw(w, kind);
    w.endArray();
    w.endObject();
}

// Sorted keys; hedge is the only one that can be missing.
void write(JsonWriter& w, const JudgmentSignals& s) {
    w.beginObject();
    if (s.hedge) {
        w.key("hedge");
        write(w, *s.hedge);
    }
    w.key("missing_numbers");
    writeStrings(w, s.missingNumbers);
    w.key("stronger_wording");
    writeStrings(w, s.strongerWording);
    w.endObject();
}

// Keys run alphabetically from answered_by to verdict, and the nested hedge object keeps the same
// order. passage and verdict are always written.
void write(JsonWriter& w, const ModelAnswer& a) {
    w.beginObject();
    if (a.answeredBy) {
        w.key("answered_by");
        w.string(*a.answeredBy);
    }
    if (a.hedge) {
        w.key("hedge");
        w.beginObject();
        w.key("paper_hedge");
        w.string(a.hedge->paperHedge);
        if (a.hedge->paperTentative) {
            w.key("paper_tentative");
            w.boolean(*a.hedge->paperTentative);
        }
        w.key("sentence_hedged");
        w.boolean(a.hedge->sentenceHedged);
        w.endObject();
    }
    if (a.paper) {
        w.key("paper");
        w.string(*a.paper);
    }
    if (a.paragraphs) {
        w.key("paragraphs");
        w.beginArray();
        for (auto p : *a.paragraphs) w.integer(p);
        w.endArray();
    }
    w.key("passage");
    w.integer(a.passage);
    if (a.reason) {
        w.key("reason");
        w.string(*a.reason);
    }
    if (a.sources) {
        w.key("sources");
        w.beginArray();
        for (const auto& source : *a.sources) {
            w.beginObject();
            w.key("paper");
            w.string(source.paper);
            w.key("paragraph");
            w.integer(source.paragraph);
            w.endObject();
        }
        w.endArray();
    }
    w.key("verdict");
    w.string(a.verdict);
    w.endObject();
}

// Every field is optional, so evidence with nothing set is written as an empty object.
void write(JsonWriter& w, const Trail::Evidence& e) {
    w.beginObject();
    if (e.page) {
        w.key("page");
        w.integer(*e.page);
    }
    if (e.paragraph) {
        w.key("paragraph");
        w.integer(*e.paragraph);
    }
    if (e.quote) {
        w.key("quote");
        w.string(*e.quote);
    }
    if (e.textHash) {
        w.key("text_hash");
        w.string(*e.textHash);
    }
    w.endObject();
}

// Written through Members because a decision can carry unknown keys of its own; the nested
// carried_over object cannot.
void write(JsonWriter& w, const Trail::UserDecision& d) {
    Members m(w, TrailKeys::decision, &d.unknownKeys);
    if (d.carriedOver) {
        m.key("carried_over");
        w.beginObject();
        w.key("from_claim_hash");
        w.string(d.carriedOver->fromClaimHash);
        if (d.carriedOver->fromText) {
            w.key("from_text");
            w.string(*d.carriedOver->fromText);
        }
        w.key("similarity");
        w.number(d.carriedOver->similarity);
        w.endObject();
    }
    // Unlike the other optional fields, a missing date is written as an explicit null rather than
    // left out.
    m.key("date");
    if (d.date)
        w.string(*d.date);
    else
        w.null();
    // m.key runs before the nested writer starts, so the unknown members sorting before "evidence"
    // come ahead of the evidence object.
    if (d.evidence) write(m.key("evidence"), *d.evidence);
    m.key("note").string(d.note);
    m.key("status");
    writeRaw(w, d.status);
    m.end();
}

// Keys are announced in sorted order so that Members can merge the check's unknown keys between
// them. The nested location and paper objects are written directly and get no unknown members.
void write(JsonWriter& w, const Trail::Check& c) {
    Members m(w, TrailKeys::check, &c.unknownKeys);
    if (c.candidatesHash) m.key("candidates_hash").string(*c.candidatesHash);
    m.key("cite_key").string(c.citeKey);
    if (c.citeKeys) writeStrings(m.key("cite_keys"), *c.citeKeys);
    m.key("claim_hash").string(c.claimHash);
    m.key("claim_text").string(c.claimText);
    write(m.key("evidence"), c.evidence);
    m.key("id").string(c.id);
    if (c.inputHash) m.key("input_hash").string(*c.inputHash);
    if (c.issues) {
        // The array is opened on the writer that m.key returns; every issue is then written as its
        // raw string.
        m.key("issues").beginArray();
        for (Issue issue : *c.issues) writeRaw(w, issue);
        w.endArray();
    }
    if (c.judgedBy) write(m.key("judged_by"), *c.judgedBy);
    if (c.judgedIn) m.key("judged_in").string(*c.judgedIn);

    m.key("location").beginObject();
    w.key("file");
    w.string(c.location.file);
    if (c.location.line) {
        w.key("line");
        w.integer(*c.location.line);
    }
    if (c.location.page) {
        w.key("page");
        w.integer(*c.location.page);
    }
    if (c.location.paragraph) {
        w.key("paragraph");
        w.integer(*c.location.paragraph);
    }
    w.endObject();

    if (c.modelAnswer) write(m.key("model_answer"), *c.modelAnswer);

    m.key("paper").beginObject();
    if (c.paper.doi) {
        w.key("doi");
        w.string(*c.paper.doi);
    }
    if (c.paper.libraryKey) {
        w.key("library_key");
        w.string(*c.paper.libraryKey);
    }
    if (c.paper.ref) {
        w.key("ref");
        // The reference is built as a JSON tree and written whole; this is the only place in a
        // check that goes through a tree.
        w.value(toJSON(*c.paper.ref));
    }
    w.endObject();

    if (c.signals) write(m.key("signals"), *c.signals);
    if (c.stage) {
        m.key("stage");
        writeRaw(w, *c.stage);
    }
    write(m.key("user_decision"), c.userDecision);
    m.key("verdict");
    writeRaw(w, c.verdict);
    m.end();
}

// Each check opens its own Members, so unknown keys are merged per check.
void writeChecks(JsonWriter& w, const std::vector<Trail::Check>& checks) {
    w.beginArray();
    for (const auto& c : checks) write(w, c);
    w.endArray();
}

}  // namespace

// Indent 2 gives the same bytes as a dump of toJSON().
std::string Trail::encoded() const { return encoded(2); }

std::string Trail::encoded(int indent) const {
    std::string bytes;
    // Only a reservation, so larger output simply grows the string. For example, 10 checks and 2
    // retired ones at indent 2 reserve 1024 + 12 × 1536 = 19456 bytes.
    bytes.reserve(1024 + (checks.size() + retiredChecks.size()) * (indent > 0 ? 1536 : 1024));
    JsonWriter w(bytes, indent);
    // The top-level object merges the trail's own unknown keys around its sorted members.
    Members m(w, TrailKeys::trail, &unknownKeys);
    // checks is always written, even as an empty array.
    writeChecks(m.key("checks"), checks);
    // The health section is one item per reference: small beside the checks.
    if (health) m.key("health").value(toJSON(*health));
    m.key("library").beginObject();
    w.key("type");
    w.string(library.type);
    w.endObject();

    m.key("manuscript").beginObject();
    w.key("file");
    w.string(manuscript.file);
    if (manuscript.files) {
        w.key("files");
        writeStrings(w, *manuscript.files);
    }
    if (manuscript.format) {
        w.key("format");
        w.string(*manuscript.format);
    }
    if (manuscript.id) {
        w.key("id");
        w.string(*manuscript.id);
    }
    w.endObject();

    // retired_checks is left out entirely when there are none.
    if (!retiredChecks.empty()) writeChecks(m.key("retired_checks"), retiredChecks);

    m.key("run").beginObject();
    if (run.complete) {
        w.key("complete");
        w.boolean(*run.complete);
    }
    w.key("engine");
    w.string(run.engine);
    w.key("id");
    w.string(run.id);
    if (run.judgedBy) {
        w.key("judged_by");
        write(w, *run.judgedBy);
    }
    if (run.mode) {
        w.key("mode");
        w.string(*run.mode);
    }
    w.key("tool_version");
    w.string(run.toolVersion);
    w.endObject();

    // schema_version sorts last among the known keys; m.end then writes any unknown members
    // sorting after it.
    m.key("schema_version").integer(schemaVersion);
    m.end();
    // The text ends with a newline after the closing brace.
    bytes.push_back('\n');
    return bytes;
}

}  // namespace CheckCore
