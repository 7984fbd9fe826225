// One selected part: its title, order buttons, a row per kit field, its motion, exports and the
// parts that can be added in or after it.
import { useEffect, useRef } from "react";
import type { UiElement, UiValue } from "../../agent";
import { FieldRow } from "./fields";
import { themeColours } from "./fieldValues";
import { uiExportTargets, type UiExportTarget } from "./exportTargets";
import { uiFieldsFor, uiKitInsertKinds, type UiField } from "./kit";
import { partTitle } from "./parts";
import type { UiDesignState } from "./useUiDesigner";

const replayDelayMs = 900;
const buttonClass = "rounded bg-neutral-800 px-2 py-0.5 hover:bg-neutral-700 disabled:opacity-50";

export function PartProperties({
  design,
  element,
  onShowCode,
  onAnimate,
  onExport,
}: {
  design: UiDesignState;
  element: UiElement;
  onShowCode: (source: string) => void;
  onAnimate: (id: string) => void;
  onExport: (target: UiExportTarget) => void;
}) {
  const { locked } = design;
  const fields = uiFieldsFor(element);
  const colours = themeColours(design.theme);
  const propOf = (name: string) => element.props.find((prop) => prop.name === name);
  const covered = new Set(fields.map((field) => field.name));
  const uncovered = element.props.filter((prop) => !covered.has(prop.name));
  const plain = fields.filter((field) => field.group !== "motion");
  const motion = fields.filter((field) => field.group === "motion");
  const replayTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(replayTimer.current), []);
  const set = (name: string) => (value: UiValue) => design.apply({ op: "set", name, value });
  const setMotion = (name: string) => (value: UiValue) => {
    set(name)(value);
    clearTimeout(replayTimer.current);
    replayTimer.current = setTimeout(design.replay, replayDelayMs);
  };
  const fieldRows = (list: UiField[], commit: (name: string) => (value: UiValue) => void) =>
    list.map((field) => (
      <FieldRow
        key={field.name}
        field={field}
        prop={propOf(field.name)}
        colours={colours}
        locked={locked}
        onCommit={commit(field.name)}
      />
    ));
  const id = design.selected?.id;
  const where = element.container ? "inside" : "after";

  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center justify-between gap-2">
        <h3 className="truncate text-sm font-medium text-neutral-100">
          {partTitle(element.kind, element.props)}
        </h3>
        <button
          type="button"
          title={element.source}
          className="text-sky-400 hover:underline"
          onClick={() => onShowCode(element.source)}
        >
          Code
        </button>
      </div>
      <div className="flex flex-wrap gap-1">
        {(
          [
            ["Up", { op: "move", by: -1 }],
            ["Down", { op: "move", by: 1 }],
            ["Duplicate", { op: "duplicate" }],
            ["Delete", { op: "remove" }],
          ] as const
        ).map(([label, edit]) => (
          <button
            key={label}
            type="button"
            disabled={locked || !element.movable}
            className={buttonClass}
            onClick={() => design.apply(edit)}
          >
            {label}
          </button>
        ))}
      </div>
      {fieldRows(plain, set)}
      {uncovered.map((prop) => (
        <code key={prop.name} className="truncate text-neutral-500" title={prop.code}>
          {prop.code}
        </code>
      ))}
      {motion.length > 0 && (
        <section className="flex flex-col gap-1.5">
          <div className="flex items-center gap-2">
            <h4 className="font-medium text-neutral-200">Motion</h4>
            <button
              type="button"
              title="Play this part's motion in the preview"
              className={buttonClass}
              onClick={design.replay}
            >
              Play
            </button>
            {id !== undefined && (
              <button
                type="button"
                title="Open Animate with this part selected, to move it on a timeline"
                disabled={locked}
                className={buttonClass}
                onClick={() => onAnimate(id)}
              >
                Animate on a timeline
              </button>
            )}
          </div>
          {fieldRows(motion, setMotion)}
        </section>
      )}
      {element.kind === "Panel" && (
        <section className="flex flex-col gap-1">
          <h4 className="font-medium text-neutral-200">Use on another platform</h4>
          <div className="flex flex-wrap gap-1">
            {uiExportTargets.map((target) => (
              <button
                key={target.id}
                type="button"
                className={buttonClass}
                onClick={() => onExport(target.id)}
              >
                {target.label}
              </button>
            ))}
          </div>
        </section>
      )}
      <section className="flex flex-col gap-1">
        <h4 className="font-medium text-neutral-200">
          {element.container ? `Add inside this ${element.kind.toLowerCase()}` : "Add after this part"}
        </h4>
        <div className="flex flex-wrap gap-1">
          {uiKitInsertKinds.map((kind) => (
            <button
              key={kind}
              type="button"
              disabled={locked || (where === "after" && !element.movable)}
              className={buttonClass}
              onClick={() => design.apply({ op: "insert", kind, where })}
            >
              {kind}
            </button>
          ))}
          {element.kind === "Panel" && (
            <button
              type="button"
              disabled={locked || !element.movable}
              className={buttonClass}
              onClick={() => design.apply({ op: "insert", kind: "Panel", where: "after" })}
            >
              Panel beside
            </button>
          )}
        </div>
      </section>
    </div>
  );
}
