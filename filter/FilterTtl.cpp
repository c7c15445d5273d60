// Writes the bundle's manifest.ttl and orvalinth-filter.ttl from the port table the plug-in itself uses.
// Usage: orvalinth-filter-ttl BUNDLE_DIR BINARY_NAME

#include "filter/FilterPorts.h"
#include "renderer/BlockPath.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
// Each plug-in's URI is this base plus "/" and the variant's id (for example base + "/5.1"); the
// SOFA file parameter is this base plus "#sofa", so all four variants share one parameter.
const std::string base = ORVALINTH_FILTER_URI;

// Writes a float as a Turtle decimal, never an integer literal. Default stream formatting prints
// 360.0f as "360", so ".0" is appended to give "360.0"; "-90" becomes "-90.0", while 0.5f prints
// "0.5" and is kept.
std::string number (float v)
{
    std::ostringstream s;
    s << v;
    auto text = s.str();
    return text.find ('.') == std::string::npos ? text + ".0" : text;
}

std::string prefixes()
{
    return "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix log:   <http://lv2plug.in/ns/ext/log#> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
           "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
           "@prefix work:  <http://lv2plug.in/ns/ext/worker#> .\n\n";
}

// Writes one control port's properties without its enclosing brackets or trailing separator; the
// caller adds "] , [" between ports. A control with a unit gets a unit line and stops there. A
// control without one is treated as a choice: an integer enumeration with scale points.
void controlPort (std::ostream& out, int index, const FilterPorts::Control& c)
{
    out << "    a lv2:InputPort , lv2:ControlPort ;\n"
        << "    lv2:index " << index << " ;\n"
        << "    lv2:symbol \"" << c.symbol << "\" ;\n"
        << "    lv2:name \"" << c.name << "\" ;\n"
        << "    lv2:default " << number (c.defaultValue) << " ;\n"
        << "    lv2:minimum " << number (c.minimum) << " ;\n"
        << "    lv2:maximum " << number (c.maximum);
    if (c.unit != nullptr)
    {
        out << " ;\n    units:unit " << c.unit;
        return;
    }
    out << " ;\n    lv2:portProperty lv2:integer , lv2:enumeration ;\n    lv2:scalePoint";
    // One scale point per value 0..maximum, so choices must hold maximum + 1 labels. For example,
    // bass has maximum 3, giving four points from "Off" (0.0) to "+9 dB" (3.0).
    for (int i = 0; i <= (int) c.maximum; ++i)
        out << (i == 0 ? " " : " , ") << "[ rdfs:label \"" << c.choices[i] << "\" ; rdf:value " << i << ".0 ]";
}

// Every audio port is marked connectionOptional; the plug-in's run reads an unconnected input as
// silence and skips an unconnected ear.
void audioPort (std::ostream& out, bool input, int index, const char* symbol, const char* name,
                const std::string& group, const char* role)
{
    out << "    a lv2:" << (input ? "Input" : "Output") << "Port , lv2:AudioPort ;\n"
        << "    pg:group <" << group << "> ;\n"
        << "    lv2:designation " << role << " ;\n"
        << "    lv2:index " << index << " ;\n"
        << "    lv2:symbol \"" << symbol << "\" ;\n"
        << "    lv2:name \"" << name << "\" ;\n"
        << "    lv2:portProperty lv2:connectionOptional";
}

// Grouped ports: hosts that build their channel layouts from groups (GStreamer) see one multichannel input and
// one stereo output.
void plugin (std::ostream& out, const FilterPorts::Variant& v, const std::string& binary)
{
    // Group URIs are fragments of the variant's URI (for example base + "/stereo#in"), so each
    // variant has its own input and output group.
    const std::string uri = base + "/" + v.id, inGroup = uri + "#in", outGroup = uri + "#out";
    out << "<" << inGroup << ">\n    a pg:InputGroup , " << v.group << " ;\n    lv2:symbol \"in\" ;\n"
        << "    rdfs:label \"Input\" .\n\n"
        << "<" << outGroup << ">\n    a pg:OutputGroup , pg:StereoGroup ;\n    lv2:symbol \"out\" ;\n"
        << "    rdfs:label \"Ears\" .\n\n";
    out << "<" << uri << ">\n"
        << "    a lv2:Plugin , lv2:SpatialPlugin , doap:Project ;\n"
        << "    lv2:binary <" << binary << "> ;\n"
        << "    doap:name \"" << v.name << "\" ;\n"
        << "    doap:maintainer [ foaf:name \"Quillory\" ] ;\n"
        << "    rdfs:comment \"" << v.channels << (v.channels == 1 ? " channel" : " channels")
        << " rendered binaurally on eight virtual loudspeakers, for headphones.\" ;\n"
        << "    lv2:minorVersion 0 ;\n"
        << "    lv2:microVersion 0 ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , urid:map , work:schedule , log:log , state:mapPath ,\n"
        << "        state:freePath ;\n"
        << "    lv2:extensionData state:interface , work:interface ;\n"
        << "    patch:writable <" << base << "#" << FilterPorts::sofaProperty << "> ;\n"
        << "    pg:mainInput <" << inGroup << "> ;\n"
        << "    pg:mainOutput <" << outGroup << "> ;\n"
        << "    lv2:port [\n";

    // Control ports take indices 0..5 in table order, which must match the Index enum from angle
    // to hrirEq.
    for (int i = 0; i < FilterPorts::numControls; ++i)
    {
        controlPort (out, i, FilterPorts::controls[i]);
        out << "\n    ] , [\n";
    }
    // The latency port's maximum is BlockPath::latencySamples, the same value run writes to this
    // port on every block. The two atom ports follow at the indices control and notify.
    out << "    a lv2:OutputPort , lv2:ControlPort ;\n"
        << "    lv2:index " << FilterPorts::latency << " ;\n"
        << "    lv2:symbol \"latency\" ;\n"
        << "    lv2:name \"Latency\" ;\n"
        << "    lv2:designation lv2:latency ;\n"
        << "    lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
        << "    units:unit units:frame ;\n"
        << "    lv2:minimum 0.0 ;\n"
        << "    lv2:maximum " << BlockPath::latencySamples << ".0\n"
        << "    ] , [\n"
        << "    a lv2:InputPort , atom:AtomPort ;\n"
        << "    atom:bufferType atom:Sequence ;\n"
        << "    atom:supports patch:Message ;\n"
        << "    lv2:designation lv2:control ;\n"
        << "    lv2:index " << FilterPorts::control << " ;\n"
        << "    lv2:symbol \"control\" ;\n"
        << "    lv2:name \"Control\" ;\n"
        << "    lv2:portProperty lv2:connectionOptional\n"
        << "    ] , [\n"
        << "    a lv2:OutputPort , atom:AtomPort ;\n"
        << "    atom:bufferType atom:Sequence ;\n"
        << "    atom:supports patch:Message ;\n"
        << "    lv2:designation lv2:control ;\n"
        << "    lv2:index " << FilterPorts::notify << " ;\n"
        << "    lv2:symbol \"notify\" ;\n"
        << "    lv2:name \"Notify\" ;\n"
        << "    lv2:portProperty lv2:connectionOptional\n"
        << "    ] , [\n";
    // The ears take indices outLeft and outRight in every variant, ahead of the inputs.
    audioPort (out, false, FilterPorts::outLeft, "out_l", "Out L", outGroup, "pg:left");
    out << "\n    ] , [\n";
    audioPort (out, false, FilterPorts::outRight, "out_r", "Out R", outGroup, "pg:right");
    // Inputs follow from firstInput (11), in the variant's channel order. For example, the 5.1
    // variant's six inputs take indices 11..16, and its in_lfe port gets the
    // pg:lowFrequencyEffects role.
    for (int c = 0; c < v.channels; ++c)
    {
        out << "\n    ] , [\n";
        audioPort (out, true, FilterPorts::firstInput + c, v.symbols[c], v.names[c], inGroup, v.roles[c]);
    }
    // Closes the last port's brackets and ends the plug-in's statement.
    out << "\n    ] .\n\n";
}
} // namespace

int main (int argc, char** argv)
{
    // Exit status 2 means wrong usage; 1 means a file could not be written.
    if (argc != 3)
    {
        std::cerr << "usage: orvalinth-filter-ttl BUNDLE_DIR BINARY_NAME\n";
        return 2;
    }
    const std::string dir = argv[1], binary = argv[2];

    // The manifest names each variant and points to the shared orvalinth-filter.ttl file.
    std::ofstream manifest (dir + "/manifest.ttl");
    manifest << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
             << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";
    for (const auto& v : FilterPorts::variants)
        manifest << "<" << base << "/" << v.id << ">\n    a lv2:Plugin ;\n    lv2:binary <" << binary
                 << "> ;\n    rdfs:seeAlso <orvalinth-filter.ttl> .\n\n";

    std::ofstream ttl (dir + "/orvalinth-filter.ttl");
    ttl << prefixes();
    // The SOFA file parameter is declared once for the whole file. Its range is atom:Path, which
    // is the atom type the plug-in accepts in patch:Set messages.
    ttl << "<" << base << "#" << FilterPorts::sofaProperty << ">\n"
        << "    a lv2:Parameter ;\n"
        << "    rdfs:label \"SOFA file\" ;\n"
        << "    rdfs:comment \"HRIRs from this SOFA file instead of the built-in set; empty for the built-in set.\" ;\n"
        << "    rdfs:range atom:Path .\n\n";
    for (const auto& v : FilterPorts::variants)
        plugin (ttl, v, binary);

    // Both streams are closed before their state is checked, so a failure while flushing on close
    // also leads to exit status 1.
    manifest.close();
    ttl.close();
    if (! manifest || ! ttl)
    {
        std::cerr << "orvalinth-filter-ttl: cannot write into " << dir << "\n";
        return 1;
    }
    return 0;
}
