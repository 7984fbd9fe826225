// The designer's runs: a first kit panel for the scene, and the comfort fixes the designer asks for
// (letter sizes, control sizes, distance and height of a panel).
import {
  attributeName,
  attributesOf,
  literalValue,
  signatureOf,
  tagOf,
  type JsxNode,
} from "../../lib/ui-jsx.ts";
import { editCode, findElement, kitElementsOf } from "../ui.ts";

const ADD_PANEL = /^Add a panel made with the UI kit in (ui\/components|the project's UI kit) \(/;
const COMFORT =
  /^(Fix these problems with the .* panel|Make the (smallest )?text on the .* panel|Make the .* controls? on the .* panel|Move the .* panel to)/;

export type UiScriptName = "ui-panel" | "ui-fix";

/** The designer's script a prompt asks for, if any. */
export function uiScriptOf(prompt: string): UiScriptName | undefined {
  if (ADD_PANEL.test(prompt)) return "ui-panel";
  if (COMFORT.test(prompt)) return "ui-fix";
  return undefined;
}

const PANEL = `      <Panel title="Controls" position={[0, 1.3, -0.6]}>
        <Label text="Scene controls" />
        <Row>
          <Button label="Start" />
          <Button label="Reset" />
        </Row>
        <Toggle label="Sound" />
      </Panel>
`;
const PANEL_IMPORT = `import { Panel, Row, Button, Label, Toggle } from "./ui/components/index.jsx";\n`;

/** The scene with a kit panel before the stage's closing tag, imported from the kit. */
export function withPanel(scene: string): string {
  if (scene.includes("<Panel")) return scene;
  const closing = scene.lastIndexOf("    </group>");
  const placed = closing < 0 ? scene + PANEL : scene.slice(0, closing) + PANEL + scene.slice(closing);
  return PANEL_IMPORT + placed;
}

const CONTROLS = new Set(["Button", "Slider", "Toggle", "Segmented"]);
const DEFAULT_SIZES: Record<string, [number, number]> = {
  Button: [0.13, 0.046],
  Slider: [0.3, 0.062],
  Toggle: [0.3, 0.044],
  Segmented: [0.3, 0.044],
};

function literalNumber(element: JsxNode, name: string): number | undefined {
  const attribute = attributesOf(element).find((entry) => attributeName(entry) === name);
  const read = attribute ? literalValue(attribute.value as JsxNode | null) : null;
  return typeof read?.value === "number" ? read.value : undefined;
}

/** What one ask changes on a kit element: the props to set, or none. */
type Change = (element: JsxNode) => Record<string, unknown> | null;

function changeFor(line: string): Change | null {
  const numbers = [...line.matchAll(/(\d+(?:\.\d+)?) m\b/g)].map((match) => Number(match[1]));
  const goal = numbers.at(-1);
  if (/^Make the (smallest )?text on the/.test(line) && goal !== undefined)
    return (element) => {
      if (tagOf(element) !== "Label") return null;
      return (literalNumber(element, "size") ?? 0.017) < goal ? { size: goal } : null;
    };
  if (/^Make the .* controls? on the/.test(line) && goal !== undefined)
    return (element) => {
      const kind = tagOf(element) ?? "";
      if (!CONTROLS.has(kind)) return null;
      const [w, h] = DEFAULT_SIZES[kind];
      const values: Record<string, unknown> = {};
      if ((literalNumber(element, "width") ?? w) < goal) values.width = goal;
      if ((literalNumber(element, "height") ?? h) < goal) values.height = goal;
      return Object.keys(values).length > 0 ? values : null;
    };
  if (/^Move the .* panel to about 0\.6 m/.test(line))
    return (element) => (tagOf(element) === "Panel" ? { position: [0, 1.4, -0.6] } : null);
  if (/^Move the .* panel to between/.test(line))
    return (element) => (tagOf(element) === "Panel" ? { position: [0, 1.45, -0.6] } : null);
  return null;
}

/** The scene with every change the prompt's asks name; unchanged parts stay as written. */
export function withComfortFixes(scene: string, file: string, prompt: string): string {
  const lines = prompt.split("\n").map((line) => line.replace(/^- /, ""));
  let code = scene;
  for (const change of lines.map(changeFor)) {
    if (!change) continue;
    // Each edit moves the parts after it, so the file is read again after every one.
    for (let guard = 0; guard < 200; guard++) {
      const target = kitElementsOf(code)
        .map((element) => ({ element, values: change(element) }))
        .find((entry) => entry.values !== null);
      if (!target) break;
      const { element } = target;
      const at = { file, line: element.loc!.start.line, column: element.loc!.start.column + 1 };
      const found = findElement(code, at, signatureOf(code, element));
      code = editCode(code, file, found, { op: "props", values: target.values! }, []).code;
    }
  }
  return code;
}
