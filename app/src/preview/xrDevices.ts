// The headsets the preview can emulate and the synthetic rooms it can put them in.
export const emulatedDevices = [
  { key: "quest3", label: "Quest 3", name: "metaQuest3" },
  { key: "glasses", label: "Meta VR Glasses", name: "metaVRGlasses" },
] as const;

export const syntheticRooms = [
  "living_room",
  "meeting_room",
  "music_room",
  "office_large",
  "office_small",
] as const;

/** A room as the user reads it: its first underscore becomes a blank. */
export function roomLabel(room: string): string {
  return room.replace("_", " ");
}
