// The project's media and model files by folder, with a kind filter, a search, adding files from
// this computer, the asset library, the USD inspector and a preview of the selected file.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Plus } from "lucide-react";
import { lazy, memo, Suspense, useCallback, useDeferredValue, useMemo, useState } from "react";
import { api } from "../../agent";
import { assetKeys, type AssetList, type ProjectAsset } from "../../agent/assets";
import { fileKeys } from "../../agent/files";
import { ModelPreview } from "../../content3d/ModelPreview";
import { pathName } from "../../content3d/modelPaths";
import { openDialog } from "../../shell/dialogs";
import { Reveal } from "../../ui/motionPresets";
import { WindowedList } from "../../ui/WindowedList";
import {
  assetRowKey,
  filterAssets,
  filterButtons,
  folderRows,
  formatBytes,
  isUsdScene,
  type AssetFilter,
  type AssetListRow,
} from "./assetList";
import { AssetPreview } from "./AssetPreview";
import { AssetThumbnail } from "./AssetThumbnail";

const AssetLibraryDialog = lazy(() => import("../../content3d/AssetLibraryDialog"));
const UsdWorkspace = lazy(() => import("../../content3d/UsdWorkspace"));

export function addTitle(list: AssetList | undefined): string {
  if (!list?.folders) return "Add files from this computer";
  const { model, image, audio } = list.folders;
  return `Models go to ${model}, images to ${image}, sound to ${audio}`;
}

/** Adds the chosen files one after another, stopping at the first the agent refuses. */
async function addEach(projectId: string, paths: readonly string[], added: string[]): Promise<void> {
  for (const path of paths) added.push((await api.assets.add(projectId, path)).path);
}

export function AssetsPanel({ projectId }: { projectId: string }) {
  const queryClient = useQueryClient();
  const [filter, setFilter] = useState<AssetFilter>("all");
  const [search, setSearch] = useState("");
  const deferredSearch = useDeferredValue(search);
  const [selected, setSelected] = useState<string | null>(null);
  const [usdPath, setUsdPath] = useState<string | null>(null);
  const [libraryOpen, setLibraryOpen] = useState(false);
  const list = useQuery({
    queryKey: assetKeys.assets(projectId),
    queryFn: () => api.assets.list(projectId),
    refetchInterval: 15_000,
  });
  const markListsStale = () => {
    void queryClient.invalidateQueries({ queryKey: assetKeys.assets(projectId) });
    void queryClient.invalidateQueries({ queryKey: fileKeys.files(projectId) });
  };
  const add = useMutation({
    mutationFn: async () => {
      const chosen = await openDialog({ multiple: true, title: "Add assets to the project" });
      if (chosen === null) return [];
      const added: string[] = [];
      try {
        await addEach(projectId, typeof chosen === "string" ? [chosen] : chosen, added);
      } finally {
        // Files copied before a refusal are in the project, so the lists are read again either way.
        markListsStale();
      }
      return added;
    },
    onSuccess: (added) => {
      if (added.length > 0) setSelected(added[0]);
    },
  });

  const assets = useMemo(() => list.data?.assets ?? [], [list.data]);
  const shown = useMemo(() => filterAssets(assets, filter, deferredSearch), [assets, filter, deferredSearch]);
  const rows = useMemo(() => folderRows(shown), [shown]);
  const selectedAsset = selected === null ? undefined : assets.find((asset) => asset.path === selected);
  const catchingUp = search !== deferredSearch;
  const toggle = useCallback(
    (path: string) => setSelected((current) => (current === path ? null : path)),
    [],
  );
  const selectedPath = selectedAsset?.path;
  const renderRow = useCallback(
    (row: AssetListRow) =>
      row.asset ? (
        <AssetRow
          projectId={projectId}
          asset={row.asset}
          selected={selectedPath === row.asset.path}
          onToggle={toggle}
        />
      ) : (
        <FolderHeading folder={row.folder} />
      ),
    [projectId, selectedPath, toggle],
  );

  return (
    <div className="text-xs">
      <div className="sticky top-0 z-20 space-y-1 bg-neutral-950 px-2 py-1">
        <div className="flex items-center gap-1">
          <button
            type="button"
            onClick={() => setLibraryOpen(true)}
            className="rounded border border-neutral-700 px-1.5 py-0.5"
          >
            Asset library
          </button>
          <input
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            aria-label="Find an asset"
            placeholder="Find an asset"
            className="min-w-0 flex-1 rounded border border-neutral-700 bg-neutral-900 px-1"
          />
          <button
            type="button"
            disabled={add.isPending}
            title={addTitle(list.data)}
            onClick={() => add.mutate()}
            className="flex items-center rounded border border-neutral-700 px-1.5 py-0.5 disabled:opacity-50"
          >
            <Plus size={12} />
            {" Add"}
          </button>
        </div>
        <Reveal kind="expand" as="p" className="text-rose-400">
          {add.error?.message}
        </Reveal>
        <div className="flex flex-wrap gap-1">
          {filterButtons(assets).map((button) => (
            <button
              key={button.filter}
              type="button"
              aria-pressed={filter === button.filter}
              onClick={() => setFilter(button.filter)}
              className="rounded px-1.5 py-0.5 aria-pressed:bg-neutral-800 aria-pressed:text-neutral-100"
            >
              {button.text}
            </button>
          ))}
        </div>
      </div>
      {libraryOpen && (
        <Suspense fallback={<p className="px-2 text-neutral-500">Opening asset library…</p>}>
          <AssetLibraryDialog
            projectId={projectId}
            onClose={() => setLibraryOpen(false)}
            onImported={(path) => {
              setLibraryOpen(false);
              if (isUsdScene(path)) setUsdPath(path);
              else setSelected(path);
            }}
          />
        </Suspense>
      )}
      {usdPath !== null && (
        <Suspense fallback={<p className="px-2 text-neutral-500">Opening USD inspector…</p>}>
          <UsdWorkspace
            key={usdPath}
            projectId={projectId}
            initialPath={usdPath}
            onClose={() => setUsdPath(null)}
            renderPreview={(path, revision, selection) => (
              <ModelPreview
                key={`${path}\n${revision}`}
                projectId={projectId}
                path={path}
                revision={revision}
                aspectRatio={16 / 10}
                selectedPrim={selection?.prim}
                onSelectPrim={selection?.onSelect}
              />
            )}
          />
        </Suspense>
      )}
      {selectedAsset && usdPath === null && !libraryOpen && (
        <AssetPreview
          projectId={projectId}
          asset={selectedAsset}
          onUsd={() => setUsdPath(selectedAsset.path)}
          onClose={() => setSelected(null)}
        />
      )}
      <ListMessages
        list={list}
        empty={assets.length === 0}
        nothingMatches={shown.length === 0 && !catchingUp}
        onClear={() => {
          setSearch("");
          setFilter("all");
        }}
      />
      <div aria-busy={catchingUp} className="px-2">
        <WindowedList role="list" opensAt="start" items={rows} itemKey={assetRowKey} renderItem={renderRow} />
      </div>
    </div>
  );
}

function ListMessages({
  list,
  empty,
  nothingMatches,
  onClear,
}: {
  list: { isPending: boolean; isError: boolean; isFetching: boolean; refetch: () => unknown };
  empty: boolean;
  nothingMatches: boolean;
  onClear: () => void;
}) {
  const text = "px-2 py-1 text-neutral-500";
  if (list.isPending && !list.isError) {
    return (
      <p role="status" className={text}>
        Loading assets…
      </p>
    );
  }
  if (list.isError) {
    return (
      <p className={text}>
        {"Could not load assets. "}
        <button
          type="button"
          className="underline"
          disabled={list.isFetching}
          onClick={() => void list.refetch()}
        >
          Retry
        </button>
      </p>
    );
  }
  if (empty) {
    return (
      <p className={text}>
        No assets yet. Add models, images or sound from this computer, or ask the agent for them.
      </p>
    );
  }
  if (nothingMatches) {
    return (
      <p className={text}>
        {"No assets match this search or filter. "}
        <button type="button" className="underline" onClick={onClear}>
          Clear filters
        </button>
      </p>
    );
  }
  return null;
}

// Only the rows in view are drawn; a row redraws only when its asset or its selection changes (the
// query keeps an unchanged answer's records, so a refresh that changed nothing redraws no row).
function FolderHeading({ folder }: { folder: string }) {
  return (
    <h4 title={folder} className="truncate pt-2 font-mono text-neutral-500">
      {folder}
    </h4>
  );
}

const AssetRow = memo(function AssetRow({
  projectId,
  asset,
  selected,
  onToggle,
}: {
  projectId: string;
  asset: ProjectAsset;
  selected: boolean;
  onToggle: (path: string) => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      title={asset.path}
      onClick={() => onToggle(asset.path)}
      className="flex w-full items-center gap-2 rounded px-1 py-0.5 text-left hover:bg-neutral-900 aria-pressed:bg-neutral-800"
    >
      <AssetThumbnail projectId={projectId} asset={asset} />
      <span className="min-w-0">
        <span className="block truncate text-neutral-200">{pathName(asset.path)}</span>
        <span className="block truncate text-neutral-500">{asset.what ?? formatBytes(asset.bytes)}</span>
      </span>
    </button>
  );
});
