// A part of the editor drawn at the current frame: only it draws again when the playhead moves.
import type { ReactNode } from "react";
import { usePlayhead, type Playhead } from "./takeStore";

export function AtFrame(props: { playhead: Playhead; children: (frame: number) => ReactNode }) {
  return props.children(usePlayhead(props.playhead));
}
