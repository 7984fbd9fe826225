// The "Projects folder" section: where the agent keeps every project, and moving it. Nothing changes
// on disk before "Save"; the desktop app then restarts to use the new folder.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { useState } from "react";
import { api, isDesktopApp, type PlacesRecord } from "../../agent";
import { agentSettingsKeys } from "../../agent/agentSettings";
import { openDialog } from "../../shell/dialogs";
import { fileManagerName, revealInFileManager } from "../../shell/opener";
import { OpenButton } from "../../ui/ExternalLink";
import { restartApp } from "../../shell/process";
import { chosenFolder, savedRoot } from "./projectsRoot";

const button = "rounded border border-neutral-700 px-3 py-1 text-sm disabled:opacity-50";

function NewFolder({ folder, places, onDone }: { folder: string; places: PlacesRecord; onDone: () => void }) {
  const client = useQueryClient();
  const desktop = isDesktopApp();
  const [move, setMove] = useState(true);
  const save = useMutation({
    mutationFn: () => api.places.set(savedRoot(folder, places.default), move),
    onSuccess: async () => {
      onDone();
      if (desktop) await restartApp();
      else await client.invalidateQueries({ queryKey: agentSettingsKeys.places });
    },
  });
  return (
    <div className="flex flex-col gap-2 text-sm">
      <p>
        New folder: <code>{folder}</code>
      </p>
      <label className="flex items-center gap-2">
        <input type="checkbox" checked={move} onChange={(event) => setMove(event.target.checked)} /> Move my
        projects, run history and backups there (the folder must be new or empty)
      </label>
      {!move && (
        <p className="text-amber-300">
          Without moving, the projects in the current folder stay where they are and the app lists only what
          is in the new one.
        </p>
      )}
      <p className="text-neutral-400">Quillmoor restarts to use the new folder.</p>
      <div className="flex gap-2">
        <button type="button" className={button} disabled={save.isPending} onClick={() => save.mutate()}>
          {save.isPending ? "Saving…" : desktop ? "Save and restart" : "Save"}
        </button>
        <button type="button" className={button} disabled={save.isPending} onClick={onDone}>
          Cancel
        </button>
      </div>
      {save.error && <p className="text-red-400">{save.error.message}</p>}
    </div>
  );
}

function ChangeFolder({ places }: { places: PlacesRecord }) {
  const desktop = isDesktopApp();
  const [picked, setPicked] = useState<string | null>(null);
  const [typed, setTyped] = useState("");
  const folder = chosenFolder(picked, typed);
  const pick = async () => {
    const answer = await openDialog({
      directory: true,
      multiple: false,
      defaultPath: places.projectsRoot,
      title: "Choose the projects folder",
    });
    if (typeof answer === "string") setPicked(answer);
  };
  const reset = () => {
    setPicked(null);
    setTyped("");
  };
  return (
    <div className="flex flex-col gap-2">
      {desktop && folder === null && (
        <button type="button" className={`${button} self-start`} onClick={() => void pick()}>
          Choose another folder…
        </button>
      )}
      {!desktop && (
        <input
          className="rounded border border-neutral-700 bg-transparent px-2 py-1 text-sm"
          placeholder="/full/path/to/a/folder"
          aria-label="New projects folder"
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
        />
      )}
      {folder === null && places.projectsRoot !== places.default && (
        <button type="button" className={`${button} self-start`} onClick={() => setPicked(places.default)}>
          Use the default folder ({places.default})
        </button>
      )}
      {folder !== null && <NewFolder folder={folder} places={places} onDone={reset} />}
    </div>
  );
}

export function ProjectsFolderSection() {
  const places = useQuery({ queryKey: agentSettingsKeys.places, queryFn: api.places.get });
  const record = places.data;
  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">Projects folder</h2>
      <p className="text-sm text-neutral-400">
        Every project is a normal folder here, so you can open it in {fileManagerName}, an editor or with git.
        The run history and the backups of projects moved to the cloud are in it too. The <code>quill</code>{" "}
        command uses the same folder.
      </p>
      {!record ? (
        <p>…</p>
      ) : (
        <>
          <div className="flex flex-wrap items-center gap-2 text-sm">
            <code>{record.projectsRoot}</code>
            {isDesktopApp() && (
              <OpenButton className={button} address={record.projectsRoot} opener={revealInFileManager}>
                Show in {fileManagerName}
              </OpenButton>
            )}
          </div>
          {record.fromEnv ? (
            <p className="text-sm text-neutral-400">set by QUILLMOOR_PROJECTS_ROOT for this session</p>
          ) : (
            <ChangeFolder places={record} />
          )}
        </>
      )}
    </section>
  );
}
