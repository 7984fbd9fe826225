// The built-in project templates, in catalogue order. A project is created with a template's id
// alone; the agent builds it from its own templates folder.

export type TemplateKind = "web" | "unity" | "unreal" | "visionos";

export interface TemplateEntry {
  id: string;
  label: string;
  kind: TemplateKind;
}

const entries: TemplateEntry[] = [
  { id: "react-xr-developer", label: "React XR", kind: "web" },
  { id: "splat-world-developer", label: "Splat World", kind: "web" },
  { id: "world-explorer-developer", label: "World Explorer", kind: "web" },
  { id: "world-game-developer", label: "World Game", kind: "web" },
  { id: "webgpu-splats-developer", label: "WebGPU Splats", kind: "web" },
  { id: "scanned-room-developer", label: "Scanned Room", kind: "web" },
  { id: "product-studio-developer", label: "Product Studio", kind: "web" },
  { id: "xr-game-developer", label: "XR Game", kind: "web" },
  { id: "spatial-ui-developer", label: "Hands & Spatial UI", kind: "web" },
  { id: "crossplatform-developer", label: "Cross-platform XR", kind: "web" },
  { id: "display-glasses-developer", label: "Display glasses web app", kind: "web" },
  { id: "expo-quest-developer", label: "Expo panel app", kind: "web" },
  { id: "glasses-journal-developer", label: "Glasses field notes", kind: "web" },
  { id: "meta-glasses-developer", label: "Meta glasses app", kind: "web" },
  { id: "multiuser-developer", label: "Multi-user", kind: "web" },
  { id: "unity-androidxr-developer", label: "Unity for Android XR", kind: "unity" },
  { id: "unity-ar-developer", label: "Unity AR tabletop", kind: "unity" },
  { id: "unity-quest-developer", label: "Unity for Quest", kind: "unity" },
  { id: "unity-xreal-developer", label: "Unity for XREAL", kind: "unity" },
  { id: "unreal-xr-developer", label: "Unreal Engine XR", kind: "unreal" },
  { id: "visionos-developer", label: "Apple Vision Pro", kind: "visionos" },
  { id: "web-ar-developer", label: "Tabletop AR", kind: "web" },
];

export const templateCatalog: ReadonlyMap<string, TemplateEntry> = new Map(
  entries.map((entry) => [entry.id, entry]),
);

export const templateIds: readonly string[] = entries.map((entry) => entry.id);

export function isTemplateId(text: string): boolean {
  return templateCatalog.has(text);
}

export function isNativeKind(kind: TemplateKind): boolean {
  return kind !== "web";
}
