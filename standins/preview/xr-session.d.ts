import type { SceneObject } from "./scene.ts";

export declare const GRAB_REACH: number;
export interface Grabs {
  left: { pressed: boolean; held: { id: string; offset: number[] } | null };
  right: { pressed: boolean; held: { id: string; offset: number[] } | null };
}
export declare function newGrabs(): Grabs;
export declare function applyFrame(objects: SceneObject[], grabs: Grabs, frame: unknown): void;
export declare class FrameTexts implements Iterable<unknown> {
  readonly length: number;
  [Symbol.iterator](): Iterator<unknown>;
}
export declare class RecordingBytes {
  constructor(members: Record<string, unknown>);
  readonly count: number;
  push(frame: unknown): void;
  finish(): Uint8Array<ArrayBuffer>;
}
export declare function replayFrames(objects: readonly SceneObject[], frames: unknown): SceneObject[];
export declare function framesOfText(text: string): FrameTexts | null;
export interface SceneSnapshotOut {
  type: string;
  name?: string;
  visible: boolean;
  position: number[];
  color?: string;
}
export declare function sceneSnapshot(objects: readonly SceneObject[]): SceneSnapshotOut[];
