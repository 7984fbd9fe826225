// The platforms a kit panel can be carried to.
export const uiExportTargets = [
  { id: "swiftui", label: "SwiftUI", device: "Apple Vision Pro" },
  { id: "unity", label: "Unity UI Toolkit", device: "Quest, Android XR and other Unity headsets" },
  { id: "glasses", label: "Display glasses", device: "Meta Ray-Ban Display" },
] as const;

export type UiExportTarget = (typeof uiExportTargets)[number]["id"];
