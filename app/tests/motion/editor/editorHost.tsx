import { useSyncExternalStore, type ReactNode } from "react";
import type { MotionDocument } from "../../../src/motion/document";
import type { MotionTarget } from "../../../src/motion/editor/motionBridge";
import { initialEditorState } from "../../../src/motion/editor/takeState";
import {
  createTakeStore,
  usePlayhead,
  type TakeStore,
  type TakeView,
} from "../../../src/motion/editor/takeStore";

/** A take kept as the editor keeps it: every edit goes through its reducer, which refuses a broken take. */
export function takeStore(document: MotionDocument, frame = 0): TakeStore {
  const store = createTakeStore(initialEditorState({ document, revision: "r0" }));
  store.dispatch({ type: "seek", frame });
  return store;
}

/** Draws a tool over the store's take and frame, with the error line the editor shows. */
export function TakeHost(props: {
  store: TakeStore;
  children: (state: TakeView, frame: number) => ReactNode;
}) {
  const state = useSyncExternalStore(props.store.subscribe, props.store.view);
  const frame = usePlayhead(props.store);
  return (
    <>
      {props.children(state, frame)}
      {state.error !== null && <p role="alert">{state.error}</p>}
    </>
  );
}

/** A scene object as the preview lists it, read into the editor's form. */
export function sceneObject(id: string, identity?: string, extra: Partial<MotionTarget> = {}): MotionTarget {
  return {
    id,
    target: identity,
    name: id,
    source: `src/App.tsx:${id}`,
    opacity: 1,
    visible: true,
    morphs: new Map(),
    morphCount: 0,
    bones: new Map(),
    boneCount: 0,
    ambiguousBones: [],
    bonesTruncated: false,
    ...extra,
  };
}
