// Alt/Option-drag a number literal sideways to change it live, like a design tool's number field.
// The value is always computed from the number as it was when the drag began and the distance
// travelled, so rounding never accumulates. The agent may rewrite the file at any time: the number
// is read again at the first move, and a drag whose document changed from elsewhere stops.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { RangeSetBuilder, type EditorState, type Extension } from "@codemirror/state";
import {
  Decoration,
  EditorView,
  ViewPlugin,
  type DecorationSet,
  type PluginValue,
  type ViewUpdate,
} from "@codemirror/view";

export const numberPattern = /^(\d+\.?\d*|\.\d+)$/;
/** Horizontal pixels of mouse travel per step. */
export const pxPerStep = 4;
/** The least time between two saves during a drag, in milliseconds. */
export const saveInterval = 80;
/** The longest the syntax tree may be parsed at a press, in milliseconds. */
const parseBudget = 10;

export interface ScrubHit {
  from: number;
  to: number;
  text: string;
  allowNegative: boolean;
}

export interface ScrubOptions {
  allowNegative: boolean;
  /** One more decimal (Shift held). */
  fine: boolean;
}

/** The number `text` moved by `dx` pixels; the text itself when it is not a plain number. */
export function scrubValue(text: string, dx: number, { allowNegative, fine }: ScrubOptions): string {
  const negative = text.startsWith("-");
  const digits = negative ? text.slice(1) : text;
  if (!numberPattern.test(digits)) return text;
  const [whole, fraction = ""] = digits.split(".");
  const decimals = fraction.length + (fine ? 1 : 0);
  // Whole units of 10^-decimals, exactly.
  const units = BigInt((whole || "0") + fraction.padEnd(decimals, "0"));
  let value = (negative ? -units : units) + BigInt(Math.round(dx / pxPerStep));
  if (!allowNegative && value < 0n) value = 0n;
  const magnitude = (value < 0n ? -value : value).toString().padStart(decimals + 1, "0");
  const written = decimals > 0 ? `${magnitude.slice(0, -decimals)}.${magnitude.slice(-decimals)}` : magnitude;
  return value < 0n ? `-${written}` : written;
}

function lastNonSpaceBefore(state: EditorState, pos: number): string {
  const before = state.sliceDoc(Math.max(0, pos - 80), pos).trimEnd();
  return before.slice(-1);
}

/** The scrubbable number at `pos`, with a unary minus in front of it, or null. */
export function findNumberAt(state: EditorState, pos: number): ScrubHit | null {
  const tree = ensureSyntaxTree(state, Math.min(pos + 1, state.doc.length), parseBudget);
  if (!tree) return null;
  for (const side of [1, -1] as const) {
    const node = tree.resolveInner(pos, side);
    if (node.name !== "Number") continue;
    const text = state.sliceDoc(node.from, node.to);
    if (!numberPattern.test(text)) return null;
    const parent = node.parent;
    if (parent?.name === "UnaryExpression" && state.sliceDoc(parent.from, node.from).trim() === "-") {
      const expression = state.sliceDoc(parent.from, parent.to);
      return { from: parent.from, to: parent.to, text: expression.replace(/\s+/g, ""), allowNegative: true };
    }
    // After a minus (a subtraction), going below zero would write two minus signs.
    return {
      from: node.from,
      to: node.to,
      text,
      allowNegative: lastNonSpaceBefore(state, node.from) !== "-",
    };
  }
  return null;
}

/** The scrubbable number under a point of the window, or null. */
function numberUnder(view: EditorView, x: number, y: number): ScrubHit | null {
  const pos = view.posAtCoords({ x, y });
  return pos === null ? null : findNumberAt(view.state, pos);
}

const numberMark = Decoration.mark({ class: "cm-scrub-number" });

function numberMarks(view: EditorView): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const tree = syntaxTree(view.state);
  for (const { from, to } of view.visibleRanges) {
    tree.iterate({
      from,
      to,
      enter: (node) => {
        if (node.name === "Number" && numberPattern.test(view.state.sliceDoc(node.from, node.to)))
          builder.add(node.from, node.to, numberMark);
      },
    });
  }
  return builder.finish();
}

const armedClass = "cm-scrub-armed";

/** Editor extensions that mark scrubbable numbers and scrub them; `onChange` saves the document. */
export function numberScrub(onChange: (documentText: string, final: boolean) => void): Extension {
  class ScrubPlugin implements PluginValue {
    decorations: DecorationSet;
    private endDrag: (() => void) | null = null;

    constructor(readonly view: EditorView) {
      this.decorations = numberMarks(view);
    }

    update(update: ViewUpdate) {
      if (
        update.docChanged ||
        update.viewportChanged ||
        syntaxTree(update.startState) !== syntaxTree(update.state)
      )
        this.decorations = numberMarks(update.view);
    }

    destroy() {
      this.endDrag?.();
    }

    startDrag(event: MouseEvent) {
      const view = this.view;
      const { clientX: startX, clientY: startY } = event;
      // Read at the first move: between the press and the move the agent may have moved the number.
      let hit: ScrubHit | null = null;
      let current = "";
      // The document as this drag last saw it.
      let doc = view.state.doc;
      let changed = false;
      let lastSave = -Infinity;
      let timer: ReturnType<typeof setTimeout> | undefined;
      const bodyCursor = document.body.style.cursor;
      document.body.style.cursor = "ew-resize";

      const save = () => {
        timer = undefined;
        lastSave = performance.now();
        if (view.state.doc === doc) onChange(view.state.doc.toString(), false);
      };
      const move = (moveEvent: MouseEvent) => {
        if (!hit) {
          hit = numberUnder(view, startX, startY);
          if (!hit) return stop();
          current = view.state.sliceDoc(hit.from, hit.to);
          doc = view.state.doc;
        } else if (view.state.doc !== doc) return stop();
        const next = scrubValue(hit.text, moveEvent.clientX - startX, {
          allowNegative: hit.allowNegative,
          fine: moveEvent.shiftKey,
        });
        if (next === current) return;
        view.dispatch({
          changes: { from: hit.from, to: hit.from + current.length, insert: next },
          userEvent: "input.scrub",
        });
        current = next;
        doc = view.state.doc;
        changed = true;
        clearTimeout(timer);
        timer = setTimeout(save, Math.max(0, lastSave + saveInterval - performance.now()));
      };
      // Ends the drag without saving what is now in the editor.
      const stop = () => {
        window.removeEventListener("mousemove", move);
        window.removeEventListener("mouseup", end);
        document.body.style.cursor = bodyCursor;
        clearTimeout(timer);
        this.endDrag = null;
      };
      const end = () => {
        stop();
        // Also after a drag that came back to its start: it may have saved another value on the way.
        if (changed && view.state.doc === doc) onChange(view.state.doc.toString(), true);
      };
      window.addEventListener("mousemove", move);
      window.addEventListener("mouseup", end);
      this.endDrag = end;
    }
  }

  const plugin = ViewPlugin.fromClass(ScrubPlugin, {
    decorations: (value) => value.decorations,
    eventHandlers: {
      mousemove(event) {
        this.view.scrollDOM.classList.toggle(armedClass, event.altKey);
        return false;
      },
      mouseleave() {
        this.view.scrollDOM.classList.remove(armedClass);
        return false;
      },
      mousedown(event) {
        if (!event.altKey || event.button !== 0) return false;
        if (!numberUnder(this.view, event.clientX, event.clientY)) return false;
        event.preventDefault();
        this.startDrag(event);
        return true;
      },
    },
  });

  const theme = EditorView.theme({
    [`.${armedClass} .cm-scrub-number`]: {
      cursor: "ew-resize",
      textDecoration: "underline dotted",
      textUnderlineOffset: "3px",
    },
  });

  return [plugin, theme];
}
