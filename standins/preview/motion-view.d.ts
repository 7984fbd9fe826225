import type { MotionSceneTarget } from "./motion-scene.ts";

type Vec3 = [number, number, number];
type Quat = [number, number, number, number];
export interface ViewCamera {
  position: number[];
  quaternion: number[];
  fov: number;
  near: number;
  far: number;
}
export interface Pose {
  position: number[];
  quaternion: number[];
  scale: number[];
}
export interface Box {
  object: MotionSceneTarget;
  x: number;
  y: number;
  size: number;
  metre: number;
}
export interface PanelControl {
  label: string;
  control: Record<string, unknown>;
}

export declare const VIEW_CAMERA: Readonly<ViewCamera>;
export declare function finiteVector(value: unknown, length: number): number[] | null;
export declare function multiply(a: number[], b: number[]): Quat;
export declare function axisAngle(axis: number[], angle: number): Quat;
export declare function rotate(q: number[], v: number[]): Vec3;
export declare function poseTargets(
  targets: readonly MotionSceneTarget[],
  samples: unknown,
): MotionSceneTarget[];
export declare function project(
  camera: ViewCamera,
  width: number,
  height: number,
  point: number[],
): { x: number; y: number; metre: number } | null;
export declare function layoutTargets(
  targets: readonly MotionSceneTarget[],
  camera: ViewCamera,
  width: number,
  height: number,
): Box[];
export declare function pickAt(boxes: readonly Box[], x: number, y: number): Box | null;
export declare function dragTransform(mode: string, pose: Pose, dx: number, dy: number, metre: number): Pose;
export declare function dragCamera(
  mode: string,
  pose: { position: number[]; quaternion: number[] },
  dx: number,
  dy: number,
): { position: number[]; quaternion: number[] };
export declare function shotCamera(shot: Record<string, unknown>, endpoint: string): ViewCamera;
export declare function filmCamera(shot: unknown): ViewCamera | null;
export declare function panelControls(
  info: Record<string, unknown>,
  selected: MotionSceneTarget | undefined,
  camera: ViewCamera,
): PanelControl[];
export declare function sameData(a: unknown, b: unknown): boolean;
export declare function targetListAnswers(
  session: string,
): (
  targets: unknown[],
  known: unknown,
) => { changed: boolean; fields: { targets?: unknown[]; revision: string } };
