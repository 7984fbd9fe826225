// The "Updates" section: the application's version, a check for a new one and its installation.
import { useQuery } from "../../ui/queries";
import { isDesktopApp } from "../../agent";
import { appVersion, appVersionKey } from "../../shell/appVersion";
import { useAppUpdate } from "../../shell/updateManager";

const cannotUpdatePrefix = "Quillmoor cannot update itself here";

const button = "rounded border border-neutral-700 px-3 py-1 text-sm disabled:opacity-50";

export function UpdatesSection() {
  const desktop = isDesktopApp();
  const version = useQuery({
    queryKey: appVersionKey,
    queryFn: appVersion,
    enabled: desktop,
    staleTime: Infinity,
  });
  const { update, found, install, progress } = useAppUpdate();
  const checking = found.isFetching;
  const failure = found.isError ? String(found.error) : null;
  // The shell answers a check from a copy that cannot replace itself with why, and asks no feed.
  const cannotUpdate = failure?.startsWith(cannotUpdatePrefix) ?? false;
  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">Updates</h2>
      <p className="text-sm text-neutral-400">
        Quillmoor {version.data ?? "…"}. The app looks for a new version by itself and offers it with an
        Update button. Every update is verified against the signing key built into this app before it
        installs.
      </p>
      <div className="flex flex-wrap gap-2">
        <button
          type="button"
          className={button}
          disabled={checking || install.isPending || !desktop || cannotUpdate}
          onClick={() => void found.refetch()}
        >
          {checking ? "Checking…" : "Check for updates"}
        </button>
        {update && (
          <button
            type="button"
            className={button}
            disabled={install.isPending}
            onClick={() => install.mutate(update)}
          >
            {install.isPending ? `Updating… ${progress ?? ""}` : `Update to ${update.version}`}
          </button>
        )}
      </div>
      {!desktop && <p className="text-sm">Updates work in the installed app.</p>}
      {desktop && found.isSuccess && !checking && !update && (
        <p className="text-sm">You are on the latest version.</p>
      )}
      {failure !== null &&
        !checking &&
        (cannotUpdate ? (
          <p className="text-sm">{failure}</p>
        ) : (
          <p className="text-sm text-red-400">Could not check for updates: {failure}</p>
        ))}
      {install.isError && (
        <p className="text-sm text-red-400">The update did not install: {String(install.error)}</p>
      )}
      {update?.body && <p className="whitespace-pre-line text-sm text-neutral-300">{update.body}</p>}
    </section>
  );
}
