// The designer's state outside React: what the preview reports, the focus and selection, edits
// with their undo and redo, live drag edits, and the keys. Views read its snapshot; every change
// to the project's code goes through the agent.
import type { FragmentUpdate, UiEdit, UiEditAnswer, UiElement, UiPlace, UiValue } from "../../agent";
import type { PreviewMessage } from "../bridge";
import { readUiMeasure, type CheckDevice, type UiMeasure } from "./comfort";
import { interfaceOf, interfacesOf, readUiNodes, type UiNode, type UiSelection } from "./parts";
import { readUiRect, type UiRect } from "./records";
import { messageOf } from "../../ui/errorMessage";

export interface UndoStep {
  file: string;
  before: string;
  after: string;
}

export type DesignView = "flat" | "3d";

export interface DesignSnapshot {
  nodes: UiNode[] | null;
  interfaces: UiNode[];
  focus: UiNode | null;
  view: DesignView;
  selected: UiSelection | null;
  error: string | null;
  running: boolean;
  busy: boolean;
  locked: boolean;
  undo: readonly UndoStep[];
  redo: readonly UndoStep[];
  rect: UiRect | null;
  measure: UiMeasure | null;
  device: CheckDevice;
}

export interface DesignerApi {
  edit(id: string, source: string, signature: string, edit: UiEdit, draft: boolean): Promise<UiEditAnswer>;
  setTheme(id: string, name: string, value: UiValue): Promise<{ event: FragmentUpdate }>;
  writeFile(id: string, path: string, content: string, expected: { content: string }): Promise<void>;
}

export interface DesignerHooks {
  projectId: string;
  running: boolean;
  api: DesignerApi;
  post: (op: string, fields?: Record<string, unknown>) => void;
  onFragment: (path: string, code: string) => void;
  /** The project's code changed through the designer: loaded elements are out of date. */
  onCodeChanged: () => void;
  onThemeChanged: () => void;
}

export const undoLimit = 50;
export const pollMs = 1000;
export const measureDelayMs = 700;
export const holdReleaseMs = 600;
export const themeFile = "lib/theme.js";
export const refusedUndoMessage =
  "The code changed since that edit, so it was not undone or redone. Use History to go back further.";
const defaultPanelPosition = [0, 1.3, -0.6];

interface Drag {
  at: UiPlace;
  id: string | undefined;
  base: string | undefined;
  pending: Record<string, UiValue> | null;
  last: Record<string, UiValue> | null;
  final: Record<string, UiValue> | null;
  inFlight: boolean;
}

function hasValues(values: Record<string, UiValue> | null | undefined): values is Record<string, UiValue> {
  return values != null && Object.keys(values).length > 0;
}

/** Keys typed into a field or the code editor belong there. */
function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("input, textarea, select, .cm-editor")) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

const arrowMoves: Readonly<Record<string, [number, number]>> = Object.assign(Object.create(null), {
  ArrowLeft: [0, -1],
  ArrowRight: [0, 1],
  ArrowUp: [1, 1],
  ArrowDown: [1, -1],
});

export class UiDesignerStore {
  private hooks: DesignerHooks;
  private listeners = new Set<() => void>();
  private enabled = false;
  private nodes: UiNode[] | null = null;
  private treeText = "";
  private chosenUse: string | null = null;
  private view: DesignView = "flat";
  private selected: UiSelection | null = null;
  private error: string | null = null;
  private busy = false;
  private undo: UndoStep[] = [];
  private redo: UndoStep[] = [];
  private rect: UiRect | null = null;
  private measured: { use: string; measure: UiMeasure | null } | null = null;
  private device: CheckDevice = "headset";
  private element: UiElement | null = null;
  private drag: Drag | null = null;
  private poll: ReturnType<typeof setInterval> | undefined;
  private measureTimer: ReturnType<typeof setTimeout> | undefined;
  private sentFlatUse: string | null = null;
  private measuredKey = "";
  private state: DesignSnapshot;

  constructor(hooks: DesignerHooks) {
    this.hooks = hooks;
    this.state = this.build();
  }

  snapshot = (): DesignSnapshot => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Takes the caller's latest options; a change of `running` shows at once. */
  configure(hooks: DesignerHooks): void {
    const changed = hooks.running !== this.hooks.running;
    this.hooks = hooks;
    if (changed) this.changed();
  }

  setElement(element: UiElement | null): void {
    this.element = element;
  }

  get loadedElement(): UiElement | null {
    return this.element;
  }

  enable(): void {
    if (this.enabled) return;
    this.enabled = true;
    this.sentFlatUse = this.flatUse();
    this.sendState();
    this.hooks.post("ui-tree");
    this.poll = setInterval(() => {
      this.hooks.post("ui-tree");
      this.sendSelection();
    }, pollMs);
    this.changed();
  }

  disable(): void {
    if (!this.enabled) return;
    this.enabled = false;
    clearInterval(this.poll);
    clearTimeout(this.measureTimer);
    this.measuredKey = "";
    this.sentFlatUse = null;
    this.hooks.post("ui-focus", { use: null });
    this.hooks.post("ui-mode", { enabled: false });
    this.changed();
  }

  receive({ op, fields }: PreviewMessage): void {
    switch (op) {
      case "ready":
        if (this.enabled) this.sendState();
        return;
      case "ui-tree": {
        // An unchanged answer, the usual poll, changes nothing. It is told by the text of the nodes as
        // read: the preview's own value can hold what has no JSON text (a cycle, a BigInt).
        const nodes = readUiNodes(fields, "nodes");
        const text = JSON.stringify(nodes);
        if (this.nodes !== null && text === this.treeText) return;
        this.nodes = nodes;
        this.treeText = text;
        return this.changed();
      }
      case "ui-rect":
        this.rect = readUiRect(fields.value("rect"));
        return this.changed();
      case "ui-measure": {
        const use = fields.text("use");
        if (use === undefined) return;
        this.measured = { use, measure: readUiMeasure(fields.value("measure")) ?? null };
        return this.changed();
      }
      case "ui-selection": {
        const selected = fields.record("selected");
        const use = selected.text("use");
        const signature = selected.text("signature");
        const id = selected.text("id");
        this.error = null;
        this.selected =
          use !== undefined && signature !== undefined
            ? { source: use, signature, ...(id === undefined ? {} : { id }) }
            : null;
        return this.changed();
      }
    }
  }

  setView = (view: DesignView): void => {
    this.view = view;
    this.changed();
  };

  setDevice = (device: CheckDevice): void => {
    this.device = device;
    this.changed();
  };

  show = (node: UiNode): void => {
    this.chosenUse = node.use;
    this.view = "flat";
    this.changed();
  };

  pick = (node: UiNode): void => {
    this.error = null;
    this.selected =
      node.signature === undefined ? null : { source: node.use, signature: node.signature, id: node.id };
    this.hooks.post("ui-select", { use: node.use, id: node.id });
    this.changed();
  };

  /** Selects a part by its place in the list (a comfort check's part). */
  pickPart = (part: { use: string; id?: string }): void => {
    const nodes = this.nodes ?? [];
    const node =
      nodes.find((entry) => entry.use === part.use && (part.id === undefined || entry.id === part.id)) ??
      nodes.find((entry) => entry.use === part.use);
    if (node) this.pick(node);
  };

  replay = (): void => {
    this.hooks.post("ui-replay", { use: this.selected?.source, id: this.selected?.id });
  };

  apply = (edit: UiEdit): void => {
    const element = this.element;
    if (!element) return;
    this.applyTo({ source: element.source, signature: element.signature }, edit);
  };

  applyTo = (at: UiPlace, edit: UiEdit): void => {
    if (this.busy || this.hooks.running) return;
    void this.commit(at, edit, undefined);
  };

  setTheme = (name: string, value: UiValue): void => {
    if (this.busy || this.hooks.running) return;
    const { api, projectId } = this.hooks;
    void this.whileBusy(async () => {
      try {
        const { event } = await api.setTheme(projectId, name, value);
        this.error = null;
        this.recordChange(event, event.before);
        this.hooks.onThemeChanged();
      } catch (error) {
        this.error = messageOf(error);
      }
    });
  };

  undoLast = (): void => this.restore("undo");

  redoLast = (): void => this.restore("redo");

  dragStart = (): void => {
    const element = this.element;
    if (!element || this.busy || this.hooks.running || this.drag) return;
    this.hooks.post("ui-hold", { hold: true });
    this.drag = {
      at: { source: element.source, signature: element.signature },
      id: this.selected?.id,
      base: undefined,
      pending: null,
      last: null,
      final: null,
      inFlight: false,
    };
  };

  dragTo = (values: Record<string, UiValue>): void => {
    if (!this.drag || !hasValues(values)) return;
    this.drag.pending = values;
    this.pump();
  };

  dragEnd = (values?: Record<string, UiValue>): void => {
    setTimeout(() => this.hooks.post("ui-hold", { hold: false }), holdReleaseMs);
    const drag = this.drag;
    if (!drag) return;
    const final = hasValues(values) ? values : (drag.pending ?? drag.last);
    if (!final) {
      this.drag = null;
      return;
    }
    drag.final = final;
    drag.pending = null;
    this.pump();
  };

  /** A key no other handler took; returns whether the designer used it. */
  handleKey = (event: KeyboardEvent): boolean => {
    if (!this.enabled || event.defaultPrevented || isTypingTarget(event.target)) return false;
    const command = event.ctrlKey || event.metaKey;
    const key = event.key;
    if (command && key.toLowerCase() === "z") {
      if (event.shiftKey) this.redoLast();
      else this.undoLast();
      return true;
    }
    if (command && key.toLowerCase() === "y") {
      this.redoLast();
      return true;
    }
    if (key === "Escape" && this.selected) {
      this.selected = null;
      this.error = null;
      this.hooks.post("ui-select", { use: null });
      this.changed();
      return true;
    }
    const element = this.element;
    if (!element) return false;
    if (command && key.toLowerCase() === "d") return this.movableEdit(element, { op: "duplicate" });
    if (!command && (key === "Delete" || key === "Backspace"))
      return this.movableEdit(element, { op: "remove" });
    if (event.altKey && !command && (key === "ArrowUp" || key === "ArrowDown"))
      return this.movableEdit(element, { op: "move", by: key === "ArrowUp" ? -1 : 1 });
    if (element.kind === "Panel" && !command && !event.altKey && Object.hasOwn(arrowMoves, key))
      return this.movePanel(element, arrowMoves[key], event.shiftKey ? 0.05 : 0.01);
    return false;
  };

  private movableEdit(element: UiElement, edit: UiEdit): boolean {
    if (!element.movable) return false;
    this.apply(edit);
    return true;
  }

  private movePanel(element: UiElement, [axis, sign]: [number, number], by: number): boolean {
    const prop = element.props.find((entry) => entry.name === "position");
    if (prop && !prop.literal) return false;
    const value = prop?.value;
    const start =
      Array.isArray(value) && value.length === 3 && value.every((item) => Number.isFinite(item))
        ? (value as number[])
        : defaultPanelPosition;
    const position = start.map((item, index) =>
      index === axis ? Number((item + sign * by).toFixed(4)) : item,
    );
    this.apply({ op: "set", name: "position", value: position });
    return true;
  }

  private pump(): void {
    const drag = this.drag;
    if (!drag || drag.inFlight) return;
    if (drag.pending) {
      const values = drag.pending;
      drag.pending = null;
      drag.last = values;
      drag.inFlight = true;
      const { api, projectId } = this.hooks;
      api
        .edit(projectId, drag.at.source, drag.at.signature, { op: "props", values }, true)
        .then((answer) => {
          if (drag.base === undefined && typeof answer.event.before === "string")
            drag.base = answer.event.before;
          this.handFile(answer.event);
          if (answer.selection) {
            drag.at = answer.selection;
            this.selected = { ...answer.selection, ...(drag.id === undefined ? {} : { id: drag.id }) };
            this.hooks.post("ui-select", { use: answer.selection.source, id: drag.id });
            this.changed();
          }
        })
        .catch((error: unknown) => {
          this.error = messageOf(error);
          if (this.drag === drag) this.drag = null;
          this.changed();
        })
        .finally(() => {
          drag.inFlight = false;
          if (this.drag === drag) this.pump();
        });
      return;
    }
    if (drag.final) {
      this.drag = null;
      void this.commit(drag.at, { op: "props", values: drag.final }, drag.base);
    }
  }

  private async commit(at: UiPlace, edit: UiEdit, base: string | undefined): Promise<void> {
    const { api, projectId } = this.hooks;
    await this.whileBusy(async () => {
      try {
        const answer = await api.edit(projectId, at.source, at.signature, edit, false);
        this.error = null;
        this.recordChange(answer.event, base ?? answer.event.before);
        this.selected = answer.selection
          ? { source: answer.selection.source, signature: answer.selection.signature }
          : null;
        if (answer.selection) this.hooks.post("ui-select", { use: answer.selection.source });
      } catch (error) {
        this.error = messageOf(error);
      }
    });
  }

  private restore(from: "undo" | "redo"): void {
    if (this.busy || this.hooks.running) return;
    const list = from === "undo" ? this.undo : this.redo;
    const step = list.at(-1);
    if (!step) return;
    const [text, base] = from === "undo" ? [step.before, step.after] : [step.after, step.before];
    const { api, projectId } = this.hooks;
    void this.whileBusy(async () => {
      try {
        await api.writeFile(projectId, step.file, text, { content: base });
        this.error = null;
        this.hooks.onFragment(step.file, text);
        this.hooks.onCodeChanged();
        this.selected = null;
        if (step.file === themeFile) this.hooks.onThemeChanged();
        if (from === "undo") {
          this.undo = this.undo.slice(0, -1);
          this.redo = [...this.redo, step];
        } else {
          this.redo = this.redo.slice(0, -1);
          this.undo = [...this.undo, step];
        }
      } catch {
        this.error = refusedUndoMessage;
        this.undo = [];
        this.redo = [];
      }
    });
  }

  private async whileBusy(work: () => Promise<void>): Promise<void> {
    this.busy = true;
    this.changed();
    try {
      await work();
    } finally {
      this.busy = false;
      this.changed();
    }
  }

  private handFile(event: FragmentUpdate): void {
    if (typeof event.filePath === "string" && typeof event.code === "string") {
      this.hooks.onFragment(event.filePath, event.code);
      this.hooks.onCodeChanged();
    }
  }

  private recordChange(event: FragmentUpdate, before: string | null | undefined): void {
    this.handFile(event);
    const { filePath, code } = event;
    if (typeof filePath !== "string" || typeof code !== "string") return;
    if (typeof before !== "string" || before === code) return;
    this.undo = [...this.undo, { file: filePath, before, after: code }].slice(-undoLimit);
    this.redo = [];
  }

  private focus(): UiNode | null {
    const nodes = this.nodes ?? [];
    const interfaces = interfacesOf(nodes);
    const chosen =
      this.chosenUse === null ? undefined : interfaces.find((node) => node.use === this.chosenUse);
    if (chosen) return chosen;
    if (this.selected) {
      const top = interfaceOf(nodes, this.selected.source, this.selected.id);
      if (top) return top;
    }
    return interfaces[0] ?? null;
  }

  private flatUse(): string | null {
    if (!this.enabled || this.view !== "flat") return null;
    return this.focus()?.use ?? null;
  }

  private sendSelection(): void {
    if (this.selected) this.hooks.post("ui-select", { use: this.selected.source, id: this.selected.id });
  }

  private sendState(): void {
    this.hooks.post("ui-mode", { enabled: true });
    this.hooks.post("ui-focus", { use: this.flatUse() });
    this.sendSelection();
  }

  private build(): DesignSnapshot {
    const nodes = this.nodes;
    const focus = this.focus();
    const running = this.hooks.running;
    return {
      nodes,
      interfaces: interfacesOf(nodes ?? []),
      focus,
      view: this.view,
      selected: this.selected,
      error: this.error,
      running,
      busy: this.busy,
      locked: running || this.busy,
      undo: this.undo,
      redo: this.redo,
      rect: this.rect,
      measure: this.measured && focus && this.measured.use === focus.use ? this.measured.measure : null,
      device: this.device,
    };
  }

  private changed(): void {
    this.state = this.build();
    if (this.enabled) {
      const flat = this.flatUse();
      if (flat !== this.sentFlatUse) {
        this.sentFlatUse = flat;
        this.hooks.post("ui-focus", { use: flat });
      }
      const key = `${this.state.focus?.use ?? ""}\n${this.treeText}`;
      if (key !== this.measuredKey) {
        this.measuredKey = key;
        clearTimeout(this.measureTimer);
        this.measureTimer = setTimeout(() => {
          const use = this.state.focus?.use;
          if (this.enabled && use !== undefined) this.hooks.post("ui-measure", { use });
        }, measureDelayMs);
      }
    }
    for (const listener of this.listeners) listener();
  }
}
