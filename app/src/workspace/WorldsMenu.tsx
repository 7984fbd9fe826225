// The project's splat worlds: asking the agent to switch the app to one, and adding or removing the
// user's own splat files.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Earth, Trash2 } from "lucide-react";
import { useState, type FormEvent } from "react";
import { api, isDesktopApp } from "../agent";
import { fileKeys } from "../agent/files";
import { worldKeys, type ProjectWorld, type WorldList } from "../agent/worlds";
import { openDialog } from "../shell/dialogs";
import { Reveal } from "../ui/motionPresets";
import { HeaderMenu, PanelHeader } from "./HeaderMenu";
import { acceptedSplatsText, worldSize, worldUsePrompt } from "./worldTexts";

export interface WorldsMenuProps {
  projectId: string;
  running: boolean;
  onAsk: (prompt: string) => void;
}

export function WorldsMenu(props: WorldsMenuProps) {
  const worlds = useQuery({
    queryKey: worldKeys.worlds(props.projectId),
    queryFn: () => api.worlds.list(props.projectId),
    staleTime: 30_000,
  });
  if (!worlds.data || worlds.data.worlds.length === 0) return null;
  const list = worlds.data;
  return (
    <HeaderMenu
      icon={<Earth size={14} />}
      label=" Worlds"
      title="The worlds in this project, and adding a splat of your own"
      panelClassName="w-[26rem]"
    >
      {(close) => <WorldsPanel {...props} list={list} onClose={close} />}
    </HeaderMenu>
  );
}

function WorldsPanel({
  projectId,
  running,
  onAsk,
  list,
  onClose,
}: WorldsMenuProps & { list: WorldList; onClose: () => void }) {
  const queryClient = useQueryClient();
  const [yUp, setYUp] = useState(false);
  const [typed, setTyped] = useState("");
  const changed = () => {
    void queryClient.invalidateQueries({ queryKey: worldKeys.worlds(projectId) });
    void queryClient.invalidateQueries({ queryKey: fileKeys.files(projectId) });
  };
  const add = useMutation({
    mutationFn: (file: string) => api.worlds.add(projectId, { file, yUp }),
    onSuccess: () => {
      setTyped("");
      changed();
    },
  });
  const remove = useMutation({
    mutationFn: (name: string) => api.worlds.remove(projectId, name),
    onSuccess: changed,
  });
  const chooseFile = async () => {
    const chosen = await openDialog({
      title: "Choose a splat file",
      filters: [{ name: "Gaussian splat", extensions: list.types }],
    });
    if (typeof chosen === "string") add.mutate(chosen);
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const file = typed.trim();
    if (file !== "") add.mutate(file);
  };
  const use = (world: ProjectWorld) => {
    onClose();
    onAsk(worldUsePrompt(world));
  };
  const failure = add.error ?? remove.error;
  return (
    <>
      <PanelHeader onClose={onClose}>{`Worlds · ${list.worlds.length}`}</PanelHeader>
      <ul className="space-y-1">
        {list.worlds.map((world) => (
          <li key={world.name} title={world.prompt} className="flex items-center justify-between gap-2">
            <span className="min-w-0">
              <span className="block truncate text-neutral-100">{world.name}</span>
              <span className="text-neutral-500">
                {`${world.own ? "Your splat" : "Generated"} · ${worldSize(world.bytes)}${world.collider ? "" : " · flat floor, nothing solid"}`}
              </span>
            </span>
            <span className="flex shrink-0 gap-1">
              <button
                type="button"
                title="Ask the agent to switch the app to this world"
                disabled={running}
                onClick={() => use(world)}
                className="rounded border border-neutral-700 px-1.5 py-0.5 disabled:opacity-50"
              >
                Use it
              </button>
              {world.own && (
                <button
                  type="button"
                  title="Remove this splat from the project"
                  aria-label="Remove this splat from the project"
                  disabled={remove.isPending}
                  onClick={() => remove.mutate(world.name)}
                  className="rounded border border-neutral-700 px-1 disabled:opacity-50"
                >
                  <Trash2 size={12} />
                </button>
              )}
            </span>
          </li>
        ))}
      </ul>
      <div className="mt-2 border-t border-neutral-800 pt-2 text-neutral-400">
        <p>{acceptedSplatsText(list.types, list.maxBytes)}</p>
        {isDesktopApp() ? (
          <button
            type="button"
            disabled={add.isPending}
            onClick={() => void chooseFile()}
            className="mt-1 rounded border border-neutral-700 px-1.5 py-0.5 text-neutral-200 disabled:opacity-50"
          >
            {add.isPending ? "Copying…" : "Choose a file…"}
          </button>
        ) : (
          <form onSubmit={submit} className="mt-1 flex gap-1">
            <input
              value={typed}
              onChange={(event) => setTyped(event.target.value)}
              placeholder="/full/path/to/scan.spz"
              aria-label="Splat file"
              className="min-w-0 flex-1 rounded border border-neutral-700 bg-neutral-950 px-1 font-mono"
            />
            <button
              type="submit"
              disabled={add.isPending}
              className="rounded border border-neutral-700 px-1.5 py-0.5 text-neutral-200 disabled:opacity-50"
            >
              Add
            </button>
          </form>
        )}
        <label
          className="mt-1 flex items-center gap-1"
          title="Most splat files have y pointing down. Tick this when yours comes in upside down."
        >
          <input type="checkbox" checked={yUp} onChange={(event) => setYUp(event.target.checked)} />
          {" its y axis points up"}
        </label>
        <p className="mt-1">
          The file is copied into the project and stays on this computer until you publish the app. A .ply
          file saved as .spz is about ten times smaller.
        </p>
        <Reveal kind="expand" as="p" className="mt-1 text-rose-400">
          {failure?.message}
        </Reveal>
      </div>
    </>
  );
}
