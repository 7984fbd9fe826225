// A kit panel translated for other platforms: SwiftUI for Apple Vision Pro, UI Toolkit for Unity
// headsets, and a phone-frame screen for display glasses.
import { badRequest } from "../lib/http.ts";
import { attributeName, attributesOf, literalValue, tagOf, type JsxNode } from "../lib/ui-jsx.ts";

export const EXPORT_TARGETS = ["swiftui", "unity", "glasses"] as const;

interface Part {
  kind: string;
  props: Record<string, unknown>;
  children: Part[];
}

function partOf(element: JsxNode): Part {
  const props: Record<string, unknown> = {};
  for (const attribute of attributesOf(element)) {
    const name = attributeName(attribute);
    const read = literalValue(attribute.value as JsxNode | null);
    if (name && read) props[name] = read.value;
  }
  const children = ((element.children as JsxNode[]) ?? [])
    .filter((child) => child.type === "JSXElement")
    .map(partOf);
  return { kind: tagOf(element) ?? "Part", props, children };
}

const text = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);
const num = (value: unknown, fallback: number) => (typeof value === "number" ? value : fallback);
const quoted = (value: string) => JSON.stringify(value);
const points = (metres: number) => Math.round(metres * 1000);

function swiftView(part: Part, indent: string): string[] {
  const p = part.props;
  const inner = `${indent}    `;
  const children = () => part.children.flatMap((child) => swiftView(child, inner));
  switch (part.kind) {
    case "Panel":
    case "Column":
      return [
        `${indent}VStack(spacing: ${points(num(p.gap, 0.014))}) {`,
        ...(part.kind === "Panel" && typeof p.title === "string"
          ? [`${inner}Text(${quoted(p.title)}).font(.title2)`]
          : []),
        ...children(),
        `${indent}}`,
      ];
    case "Row":
      return [`${indent}HStack(spacing: ${points(num(p.gap, 0.014))}) {`, ...children(), `${indent}}`];
    case "Button":
      return [`${indent}Button(${quoted(text(p.label, "Button"))}) {}`];
    case "Slider":
      return [
        `${indent}Slider(value: .constant(${num(p.value, 0)}), in: ${num(p.min, 0)}...${num(p.max, 1)})`,
      ];
    case "Toggle":
      return [`${indent}Toggle(${quoted(text(p.label, "Toggle"))}, isOn: .constant(${p.value === true}))`];
    case "Label":
      return [`${indent}Text(${quoted(text(p.text, ""))})`];
    case "Segmented":
      return [
        `${indent}Picker("", selection: .constant(0)) {`,
        ...(Array.isArray(p.options) ? p.options : ["One", "Two", "Three"]).map(
          (option, i) => `${inner}Text(${quoted(String(option))}).tag(${i})`,
        ),
        `${indent}}.pickerStyle(.segmented)`,
      ];
    case "Progress":
      return [`${indent}ProgressView(${quoted(text(p.label, ""))}, value: ${num(p.value, 0.5)})`];
    case "Divider":
      return [`${indent}Divider()`];
    case "Spacer":
      return [`${indent}Spacer().frame(height: ${points(num(p.height, 0.02))})`];
    default:
      return [`${indent}// ${part.kind} has no SwiftUI counterpart`];
  }
}

function uxml(part: Part, indent: string): string[] {
  const p = part.props;
  const inner = `${indent}  `;
  const attr = (value: string) => value.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");
  const children = () => part.children.flatMap((child) => uxml(child, inner));
  switch (part.kind) {
    case "Panel":
      return [
        `${indent}<ui:VisualElement class="panel">`,
        ...(typeof p.title === "string"
          ? [`${inner}<ui:Label class="title" text="${attr(p.title)}" />`]
          : []),
        ...children(),
        `${indent}</ui:VisualElement>`,
      ];
    case "Row":
    case "Column":
      return [
        `${indent}<ui:VisualElement class="${part.kind.toLowerCase()}">`,
        ...children(),
        `${indent}</ui:VisualElement>`,
      ];
    case "Button":
      return [`${indent}<ui:Button text="${attr(text(p.label, "Button"))}" />`];
    case "Slider":
      return [
        `${indent}<ui:Slider label="${attr(text(p.label, ""))}" low-value="${num(p.min, 0)}" high-value="${num(p.max, 1)}" value="${num(p.value, 0)}" />`,
      ];
    case "Toggle":
      return [`${indent}<ui:Toggle label="${attr(text(p.label, ""))}" value="${p.value === true}" />`];
    case "Label":
      return [`${indent}<ui:Label text="${attr(text(p.text, ""))}" />`];
    case "Segmented":
      return [
        `${indent}<ui:RadioButtonGroup choices="${attr((Array.isArray(p.options) ? p.options : ["One", "Two", "Three"]).join(","))}" />`,
      ];
    case "Progress":
      return [
        `${indent}<ui:ProgressBar title="${attr(text(p.label, ""))}" value="${num(p.value, 0.5) * 100}" />`,
      ];
    default:
      return [`${indent}<ui:VisualElement class="${part.kind.toLowerCase()}" />`];
  }
}

function glassesView(part: Part, indent: string): string[] {
  const p = part.props;
  const inner = `${indent}  `;
  const children = () => part.children.flatMap((child) => glassesView(child, inner));
  switch (part.kind) {
    case "Panel":
      return [
        `${indent}<View style={styles.screen}>`,
        ...(typeof p.title === "string"
          ? [`${inner}<Text style={styles.title}>{${quoted(p.title)}}</Text>`]
          : []),
        ...children(),
        `${indent}</View>`,
      ];
    case "Row":
      return [`${indent}<View style={styles.row}>`, ...children(), `${indent}</View>`];
    case "Column":
      return [`${indent}<View style={styles.column}>`, ...children(), `${indent}</View>`];
    case "Button":
      return [
        `${indent}<Pressable style={styles.button}><Text style={styles.text}>{${quoted(text(p.label, "Button"))}}</Text></Pressable>`,
      ];
    case "Label":
      return [`${indent}<Text style={styles.text}>{${quoted(text(p.text, ""))}}</Text>`];
    default:
      return [`${indent}<Text style={styles.text}>{${quoted(text(p.label, part.kind))}}</Text>`];
  }
}

function typeName(title: string): string {
  const words = title
    .replace(/[^A-Za-z0-9 ]/g, " ")
    .split(" ")
    .filter(Boolean);
  const name = words.map((word) => word[0].toUpperCase() + word.slice(1)).join("");
  return /^[A-Za-z]/.test(name) ? name : `Panel${name}`;
}

export function exportPanel(
  panel: JsxNode,
  target: string,
): { files: { name: string; code: string }[]; notes: string[] } {
  const part = partOf(panel);
  if (part.kind !== "Panel") throw badRequest("only a panel can be used on another platform");
  const name = `${typeName(text(part.props.title, "Panel"))}View`;
  switch (target) {
    case "swiftui":
      return {
        files: [
          {
            name: `${name}.swift`,
            code: [
              "import SwiftUI",
              "",
              `struct ${name}: View {`,
              "    var body: some View {",
              ...swiftView(part, "        "),
              "        .padding().glassBackgroundEffect()",
              "    }",
              "}",
              "",
            ].join("\n"),
          },
        ],
        notes: [
          "Show it in a window or as an attachment of a RealityView.",
          "Connect the controls' actions and bindings to your app's state; the export uses constants.",
        ],
      };
    case "unity":
      return {
        files: [
          {
            name: `${name}.uxml`,
            code: ['<ui:UXML xmlns:ui="UnityEngine.UIElements">', ...uxml(part, "  "), "</ui:UXML>", ""].join(
              "\n",
            ),
          },
          {
            name: `${name}.uss`,
            code: [
              `.panel { padding: ${points(num(part.props.padding, 0.022))}px; background-color: #1b2130; border-radius: 12px; }`,
              ".row { flex-direction: row; }",
              ".column { flex-direction: column; }",
              ".title { font-size: 20px; }",
              "",
            ].join("\n"),
          },
        ],
        notes: [
          "Show the document on a world-space panel (a UIDocument with a world-space panel setting).",
          "Sizes are in pixels at 1 mm per pixel; adjust the panel's scale to match.",
        ],
      };
    case "glasses":
      return {
        files: [
          {
            name: `${name}.tsx`,
            code: [
              'import { Pressable, StyleSheet, Text, View } from "react-native";',
              "",
              `export function ${name}() {`,
              "  return (",
              ...glassesView(part, "    "),
              "  );",
              "}",
              "",
              "const styles = StyleSheet.create({",
              '  screen: { width: 600, height: 600, padding: 24, backgroundColor: "#000" },',
              '  row: { flexDirection: "row", gap: 12 },',
              "  column: { gap: 12 },",
              '  title: { color: "#fff", fontSize: 32 },',
              '  text: { color: "#fff", fontSize: 24 },',
              '  button: { padding: 12, borderRadius: 12, backgroundColor: "#2b3347" },',
              "});",
              "",
            ].join("\n"),
          },
        ],
        notes: [
          "Display glasses show a 600 × 600 screen; sliders and other fine controls become buttons there.",
          "Place the screen in the Display glasses template's app.",
        ],
      };
    default:
      throw badRequest("target must be swiftui, unity or glasses");
  }
}
