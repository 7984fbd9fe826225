// The project page and the settings draw pieces of the frame they never import (see
// workspace/lentPieces and settings/screen/lentSections). Each screen's loader lends them as the
// screen loads, so the first screen carries neither the pieces nor the sections that draw them.
type Module = Record<string, unknown>;

/** Loads a screen together with the module that lends it the frame's pieces. */
function withLentPieces<M extends Module>(screen: () => Promise<M>, lending: () => Promise<unknown>) {
  return (): Promise<M> => Promise.all([screen(), lending()]).then(([module]) => module);
}

export const loadSettingsScreen = withLentPieces(
  () => import("../settings/screen"),
  () => import("./lentToSettings"),
);

export const loadProjectPage = withLentPieces(
  () => import("../workspace/ProjectPage"),
  () => import("./lentToWorkspace"),
);
