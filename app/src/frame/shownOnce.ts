// Overlays whose code loads when they first show: once shown they stay drawn, so that their own
// code can animate them out.
import { useState } from "react";

export function useShownOnce(show: boolean): boolean {
  const [shown, setShown] = useState(show);
  if (show && !shown) setShown(true);
  return shown || show;
}
