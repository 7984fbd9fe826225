// Offers a found update at the bottom left of every screen and shows how the attempt goes. The
// notice's code loads when an update is first found.
import { lazy, Suspense } from "react";
import { useAppUpdate } from "../shell/updateManager";
import { useShownOnce } from "./shownOnce";

const UpdateNotice = lazy(() =>
  import("./UpdateNotice").then((module) => ({ default: module.UpdateNotice })),
);

export function UpdateBanner() {
  const state = useAppUpdate();
  if (!useShownOnce(Boolean(state.update))) return null;
  return (
    <Suspense fallback={null}>
      <UpdateNotice {...state} />
    </Suspense>
  );
}
