// quillary-cli info FILE
#include "app/cli/DocumentCommands.h"
#include "app/cli/JsonWriter.h"

#include "document/DiagramContainer.h"
#include "document/LinkEnd.h"
#include "foundation/BufferedStream.h"
#include "render/LineStyles.h"

#include <cstdio>
#include <string>
#include <type_traits>

namespace quillary::cli {

namespace {

// A point is written as a two-element array [X, Y].
void WritePoint(JsonWriter& json, std::string_view key, TPoint p) {
    json.BeginArray(key).Int(p.X).Int(p.Y).EndArray();
}

// Writes a "value" member whose JSON form depends on the type the property holds: numbers and
// strings directly, a rectangle as [Left, Top, Right, Bottom], link points as an array of [x, y]
// pairs, metafile data only as its byte count and a bitmap only as the string "image"; empty
// pointers and any other type give null.
void WriteValue(JsonWriter& json, const TPropertyValue& value) {
    value.Visit([&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int32_t>) {
            json.Int("value", v);
        } else if constexpr (std::is_same_v<T, float>) {
            json.Number("value", v);
        } else if constexpr (std::is_same_v<T, std::string>) {
            json.String("value", v);
        } else if constexpr (std::is_same_v<T, TRect>) {
            json.BeginArray("value").Int(v.Left).Int(v.Top).Int(v.Right).Int(v.Bottom).EndArray();
        } else if constexpr (std::is_same_v<T, TLinkPointArray>) {
            json.BeginArray("value");
            for (const TFloatPoint& p : v)
                json.BeginArray().Number({}, p.X).Number({}, p.Y).EndArray();
            json.EndArray();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const TMetafileBytes>>) {
            if (v)
                json.BeginObject("value").Int("bytes", std::int64_t(v->size())).EndObject();
            else
                json.Null("value");
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const TLinearBitmap>>) {
            if (v)
                json.String("value", "image");
            else
                json.Null("value");
        } else {
            json.Null("value");
        }
    });
}

// Splits a stored line end into kind and size through LineEndKind and LineEndSize; the name is
// added only when LineEndName returns a non-empty string.
void WriteLineEnd(JsonWriter& json, std::string_view key, std::int32_t value) {
    const std::int32_t kind = LineEndKind(value);
    json.BeginObject(key).Int("kind", kind);
    if (const char* name = LineEndName(kind); *name) json.String("name", name);
    json.Int("size", LineEndSize(value)).EndObject();
}

// The line ends and dash style decoded, and where each end is attached after the links
// were resolved.
void WriteConnector(JsonWriter& json, const TBaseObject& object) {
    // Each of the three properties is written only when its bit is set in the object's property
    // mask.
    const std::uint32_t mask = object.PropertyMask();
    if (mask & PropertyBit(piLineStart)) WriteLineEnd(json, "lineStart", object.GetProperty(piLineStart).AsInt());
    if (mask & PropertyBit(piLineEnd)) WriteLineEnd(json, "lineEnd", object.GetProperty(piLineEnd).AsInt());
    if (mask & PropertyBit(piLineStyle)) {
        const std::int32_t style = object.GetProperty(piLineStyle).AsInt();
        json.BeginObject("lineStyle").Int("value", style);
        if (const char* sample = LineStyleSample(style); *sample) json.String("sample", sample);
        json.EndObject();
    }
    // A link writes "linkPoint" only for a non-negative object index, and "objectName" only when
    // the end has an object pointer, the object has an owner list and the index lies inside that
    // list.
    const TBaseObjectList* list = object.Owner;
    json.BeginArray("links");
    for (const TLinkEnd& end : object.LinkEnds()) {
        json.BeginObject().Int("object", end.ObjectIndex);
        if (end.ObjectIndex >= 0) json.Int("linkPoint", end.LinkPoint);
        if (end.Object && list && end.ObjectIndex >= 0 && end.ObjectIndex < list->Count())
            json.String("objectName", end.Object->Name);
        json.EndObject();
    }
    json.EndArray();
}

// Properties are visited by number from 0 to LastPropertyIndex, so they appear in that order and
// only when set in the mask; connectors then get the extra members from WriteConnector before the
// object is closed.
void WriteObject(JsonWriter& json, const TBaseObject& object) {
    json.BeginObject()
        .Int("kind", object.ObjectKind())
        .String("class", object.ClassName())
        .String("Name", object.Name);
    WritePoint(json, "P1", object.P1);
    WritePoint(json, "P2", object.P2);
    json.Int("Anchors", object.Anchors);
    json.BeginArray("properties");
    const std::uint32_t mask = object.PropertyMask();
    for (int n = 0; n <= LastPropertyIndex; ++n) {
        if (!(mask & PropertyBit(n))) continue;
        json.BeginObject().Int("number", n).String("name", PropertyName(n));
        WriteValue(json, object.GetProperty(n));
        json.EndObject();
    }
    json.EndArray();
    if (object.IsConnector()) WriteConnector(json, object);
    json.EndObject();
}

// Given an empty key, a layer becomes an element of the page's layers array; the stencil layer
// uses the key "stencil".
void WriteLayer(JsonWriter& json, std::string_view key, const TDiagramLayer& layer) {
    json.BeginObject(key).Int("LayerTag", layer.LayerTag).BeginArray("objects");
    for (std::int32_t i = 0; i < layer.Count(); ++i) WriteObject(json, layer.Object(i));
    json.EndArray().EndObject();
}

}  // namespace

// Expects exactly one argument, the file name. The output is one JSON object: the format version
// and document settings, a pages array in which each page holds its layers, and then the stencil
// layer.
int RunInfo(std::span<char* const> args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quillary-cli info FILE\n");
        return 2;
    }
    try {
        // The header is read through its own stream in an inner scope, so that file is closed
        // again before LoadFromFile opens the same path.
        int version = 0;
        {
            auto file = OpenBufferedFile(args[0], false);
            version = ReadDocumentHeader(*file);
        }
        TDiagramContainer document;
        document.LoadFromFile(args[0]);

        JsonWriter json;
        json.BeginObject()
            .Int("formatVersion", version)
            .String("FontName", document.FontName)
            .Int("FontSize", document.FontSize)
            .Int("Reserved", document.Reserved)
            .Bool("ObjectShadows", document.ObjectShadows)
            .BeginArray("pages");
        for (std::int32_t p = 0; p < document.Count(); ++p) {
            const TDiagramPage& page = document.Page(p);
            json.BeginObject()
                .String("Title", page.Title)
                .Int("width", page.Width)
                .Int("height", page.Height)
                .BeginArray("layers");
            for (std::int32_t l = 0; l < page.Count(); ++l) WriteLayer(json, {}, page.Layer(l));
            json.EndArray().EndObject();
        }
        json.EndArray();
        WriteLayer(json, "stencil", document.Stencil());
        json.EndObject();
        std::fputs(json.Text().c_str(), stdout);
        return 0;
    } catch (const std::exception& e) {
        // Every failure in opening, loading or writing ends here with exit code 1.
        std::fprintf(stderr, "quillary-cli: %s\n", e.what());
        return 1;
    }
}

}  // namespace quillary::cli
