// Which folder a save sends: the default one travels as null, so the agent follows it if it moves.
export function savedRoot(chosen: string, defaultRoot: string): string | null {
  return chosen === defaultRoot ? null : chosen;
}

/** The picked folder, else the typed path trimmed; null while neither names a folder. */
export function chosenFolder(picked: string | null, typed: string): string | null {
  if (picked !== null) return picked;
  const trimmed = typed.trim();
  return trimmed === "" ? null : trimmed;
}
