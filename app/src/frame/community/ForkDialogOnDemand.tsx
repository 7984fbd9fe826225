// The fork question's code loads with the first fork callback: until then only this listener is
// part of the first screen. It keeps the latest callback, so one that arrives while the code
// loads is the one asked.
import { lazy, Suspense, useEffect, useState } from "react";
import { listenForForks } from "../deepLinks";

const ForkDialog = lazy(() => import("./ForkDialog").then((module) => ({ default: module.ForkDialog })));

export function ForkDialogOnDemand() {
  const [asked, setAsked] = useState<string | null>(null);
  useEffect(() => listenForForks(setAsked), []);
  if (asked === null) return null;
  return (
    <Suspense fallback={null}>
      <ForkDialog asked={asked} />
    </Suspense>
  );
}
