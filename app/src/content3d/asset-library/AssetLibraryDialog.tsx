// Finding a ready-made 3D asset in the open collections the agent searches, looking at it, and
// importing one file of its package into the project.
import { lazy, Suspense, useEffect, useRef, useState, type FormEvent } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { api, assetLibraryKeys, LIBRARY_PREVIEW_BUDGET } from "../../agent";
import { assetKeys } from "../../agent/assets";
import { fileKeys } from "../../agent/files";
import { ExternalLink } from "../../ui/ExternalLink";
import {
  assetLibraryFormats,
  assetLibraryProviders,
  chosenItem,
  chosenVariant,
  factsLine,
  formatLabel,
  isUsdVariant,
  LIBRARY_PAGE_SIZE,
  providerLabel,
  variantLabel,
} from "./libraryChoices";
import { safeImageUrl, safeSourceUrl } from "./safeAddresses";
import { usdKeys } from "../../agent/usd";
import { messageOf } from "../../ui/errorMessage";
import { PictureOrPlaceholder } from "../../ui/PictureOrPlaceholder";

const LibraryModelPreview = lazy(() => import("../audition/LibraryModelPreview"));

export interface AssetLibraryDialogProps {
  projectId: string;
  onClose: () => void;
  onImported: (path: string) => void;
}

const LICENCE_URL = "https://creativecommons.org/licenses/by/4.0/";
const sourceLink = "text-violet-300 underline";
const button = "rounded border border-neutral-700 px-2 py-1 disabled:opacity-50";

export default function AssetLibraryDialog({ projectId, onClose, onImported }: AssetLibraryDialogProps) {
  const dialog = useRef<HTMLDialogElement>(null);
  const queryClient = useQueryClient();
  const [field, setField] = useState("");
  const [query, setQuery] = useState("");
  const [offset, setOffset] = useState(0);
  const [provider, setProvider] = useState("");
  const [format, setFormat] = useState("");
  const [itemId, setItemId] = useState<string | null>(null);
  const [variantPath, setVariantPath] = useState<string | null>(null);
  const [openPreview, setOpenPreview] = useState<string | null>(null);
  const [importError, setImportError] = useState<string | null>(null);
  const [importing, setImporting] = useState<AbortController | null>(null);

  // Opening: modal, and the element that had focus gets it back on close.
  useEffect(() => {
    const element = dialog.current;
    const before = document.activeElement as HTMLElement | null;
    if (element && !element.open) element.showModal();
    return () => {
      if (element?.open) element.close();
      if (before && before.isConnected) before.focus();
    };
  }, []);

  // Leaving the view cancels a running import.
  const importingRef = useRef<AbortController | null>(null);
  useEffect(() => () => importingRef.current?.abort(), []);

  const search = useQuery({
    queryKey: assetLibraryKeys.search(query, offset, provider, format),
    queryFn: () => api.assetLibrary.search(query, offset, { provider, format }),
    retry: false,
  });
  const item = chosenItem(search.data?.items ?? [], itemId);
  const detail = useQuery({
    queryKey: assetLibraryKeys.detail(item?.id ?? ""),
    queryFn: () => api.assetLibrary.detail(item!.id),
    retry: false,
    staleTime: Infinity,
    enabled: search.data !== undefined && item !== null,
  });
  const variants = detail.data?.variants ?? [];
  const variant = chosenVariant(variants, variantPath, format);
  const usdChosen = isUsdVariant(variant);
  const runtime = useQuery({
    queryKey: usdKeys.runtime(),
    queryFn: () => api.usd.status(),
    enabled: usdChosen,
  });

  const resetChoices = () => {
    setVariantPath(null);
    setOpenPreview(null);
    setImportError(null);
  };
  const restart = () => {
    resetChoices();
    setOffset(0);
    setItemId(null);
  };

  const close = () => {
    if (importingRef.current) return;
    dialog.current?.close();
    onClose();
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (importing) return;
    setQuery(field);
    restart();
  };

  const startImport = async () => {
    if (!item || !variant) return;
    const controller = new AbortController();
    importingRef.current = controller;
    setImporting(controller);
    setImportError(null);
    try {
      const { path } = await api.assetLibrary.import(projectId, item.id, controller.signal, variant.path);
      void queryClient.invalidateQueries({ queryKey: assetKeys.assets(projectId) });
      void queryClient.invalidateQueries({ queryKey: fileKeys.files(projectId) });
      importingRef.current = null;
      setImporting(null);
      onImported(path);
    } catch (error) {
      importingRef.current = null;
      setImporting(null);
      setImportError(messageOf(controller.signal.aborted ? (controller.signal.reason ?? error) : error));
    }
  };

  const previewKey = item && variant ? `${item.id}/${variant.path}` : null;
  const previewOpen = previewKey !== null && openPreview === previewKey && variant?.format === "glb";
  const busy = importing !== null;
  const runtimeBlocks = usdChosen && runtime.data !== undefined && !runtime.data.available;

  return (
    <dialog
      ref={dialog}
      aria-labelledby="asset-library-heading"
      onCancel={(event) => {
        event.preventDefault();
        close();
      }}
      className="m-auto max-h-[90vh] w-[min(64rem,94vw)] overflow-y-auto rounded-lg border border-neutral-800 bg-neutral-950 p-4 text-sm text-neutral-100 backdrop:bg-black/70"
    >
      <header className="mb-3 flex items-start justify-between">
        <div>
          <h2 id="asset-library-heading" className="text-base font-medium">
            Asset library
          </h2>
          <p className="text-neutral-400">NVIDIA SimReady and Scenario</p>
        </div>
        <button type="button" className={button} disabled={busy} onClick={close}>
          Close
        </button>
      </header>

      <form onSubmit={submit} className="mb-2 flex gap-2">
        <input
          type="search"
          aria-label="Search assets"
          maxLength={200}
          placeholder="Pallet jack, hospital bed, engine…"
          value={field}
          onChange={(event) => setField(event.target.value)}
          className="flex-1 rounded bg-neutral-900 px-2 py-1"
        />
        <button type="submit" className={button}>
          Search
        </button>
      </form>
      <div className="mb-3 flex gap-2">
        <FilterSelect
          label="Asset source"
          allLabel="All sources"
          options={assetLibraryProviders}
          value={provider}
          disabled={busy}
          onChange={(value) => {
            setProvider(value);
            restart();
          }}
        />
        <FilterSelect
          label="Asset format"
          allLabel="All formats"
          options={assetLibraryFormats}
          value={format}
          disabled={busy}
          onChange={(value) => {
            setFormat(value);
            restart();
          }}
        />
      </div>

      {search.isPending ? (
        <p role="status">Loading asset library…</p>
      ) : search.isError ? (
        <div role="alert" className="flex items-center gap-2">
          <span>{messageOf(search.error)}</span>
          <button type="button" className={button} onClick={() => void search.refetch()}>
            Search again
          </button>
        </div>
      ) : (
        <div className="grid grid-cols-[minmax(0,3fr)_minmax(0,2fr)] gap-4">
          <section aria-label="Asset results">
            <p className="mb-2 text-neutral-400">{`${search.data.total} matching assets`}</p>
            {search.data.items.length === 0 && <p>No matching assets. Try a shorter name.</p>}
            <ul className="grid grid-cols-3 gap-2">
              {search.data.items.map((entry) => {
                const thumbnail = safeImageUrl(entry.thumbnail);
                return (
                  <li key={entry.id}>
                    <button
                      type="button"
                      aria-pressed={entry.id === item?.id}
                      disabled={busy}
                      onClick={() => {
                        setItemId(entry.id);
                        resetChoices();
                      }}
                      className="flex w-full flex-col gap-1 rounded border border-neutral-800 p-1 text-left aria-pressed:border-violet-500"
                    >
                      {thumbnail && (
                        <PictureOrPlaceholder
                          src={thumbnail}
                          alt=""
                          loading="lazy"
                          width={256}
                          height={256}
                          referrerPolicy="no-referrer"
                          className="aspect-square w-full rounded object-cover"
                          placeholderClass="aspect-square w-full rounded bg-neutral-800"
                        />
                      )}
                      <span className="line-clamp-3">{entry.title}</span>
                      <span className="text-xs text-neutral-400">
                        {`${providerLabel(entry.provider)} · ${entry.formats.map(formatLabel).join(", ")}`}
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
            <div className="mt-2 flex gap-2">
              <button
                type="button"
                className={button}
                disabled={offset === 0 || busy}
                onClick={() => {
                  setOffset(Math.max(0, offset - LIBRARY_PAGE_SIZE));
                  resetChoices();
                }}
              >
                Previous
              </button>
              <button
                type="button"
                className={button}
                disabled={search.data.nextOffset === null || busy}
                onClick={() => {
                  if (search.data.nextOffset !== null) setOffset(search.data.nextOffset);
                  resetChoices();
                }}
              >
                Next
              </button>
            </div>
          </section>

          <section aria-label="Selected asset" className="flex flex-col gap-2">
            {item === null ? null : detail.isPending ? (
              <p role="status">Reading package details…</p>
            ) : detail.isError ? (
              <div role="alert" className="flex items-center gap-2">
                <span>{messageOf(detail.error)}</span>
                <button type="button" className={button} onClick={() => void detail.refetch()}>
                  Retry
                </button>
              </div>
            ) : (
              <>
                <h3 className="font-medium">{detail.data.title}</h3>
                {previewOpen && variant ? (
                  <>
                    <button type="button" className={button} onClick={() => setOpenPreview(null)}>
                      Close 3D preview
                    </button>
                    <Suspense fallback={<p role="status">Opening 3D preview…</p>}>
                      <LibraryModelPreview id={item.id} variant={variant.path} />
                    </Suspense>
                  </>
                ) : (
                  <>
                    {safeImageUrl(detail.data.thumbnail) ? (
                      <PictureOrPlaceholder
                        src={safeImageUrl(detail.data.thumbnail)}
                        alt={`${detail.data.title}, ${providerLabel(detail.data.provider)} preview`}
                        referrerPolicy="no-referrer"
                        className="aspect-square w-full max-w-64 rounded object-cover"
                        placeholderClass="aspect-square w-full max-w-64 rounded bg-neutral-800"
                      />
                    ) : (
                      <p className="text-neutral-400">No preview supplied for this asset.</p>
                    )}
                    {variant?.format === "glb" && (
                      <button
                        type="button"
                        className={button}
                        disabled={variant.bytes > LIBRARY_PREVIEW_BUDGET}
                        onClick={() => setOpenPreview(previewKey)}
                      >
                        {variant.bytes > LIBRARY_PREVIEW_BUDGET
                          ? "Preview in 3D (32 MiB limit)"
                          : "Preview in 3D"}
                      </button>
                    )}
                  </>
                )}
                {variants.length > 1 && variant && (
                  <label className="flex flex-col gap-1">
                    <span>Import format</span>
                    <select
                      value={variant.path}
                      disabled={busy}
                      onChange={(event) => {
                        resetChoices();
                        setVariantPath(event.target.value);
                      }}
                      className="rounded bg-neutral-900 px-1"
                    >
                      {variants.map((v) => (
                        <option key={v.path} value={v.path}>
                          {variantLabel(v, variants)}
                        </option>
                      ))}
                    </select>
                  </label>
                )}
                <p className="text-neutral-400">{factsLine(detail.data, variant)}</p>
                {detail.data.description && <p className="whitespace-pre-line">{detail.data.description}</p>}
                <FormatNotes provider={detail.data.provider} format={variant?.format} />
                <p className="flex gap-3">
                  {safeSourceUrl(detail.data.source) && (
                    <ExternalLink address={safeSourceUrl(detail.data.source)!} className={sourceLink}>
                      View source on Hugging Face
                    </ExternalLink>
                  )}
                  <ExternalLink address={LICENCE_URL} className={sourceLink}>
                    CC BY 4.0
                  </ExternalLink>
                </p>
                <p className="text-neutral-400">License and attribution included.</p>
                {(variant?.reason ?? detail.data.reason) && (
                  <p role="status">{variant?.reason ?? detail.data.reason}</p>
                )}
                {usdChosen && (runtime.data?.reason || runtime.isError) && (
                  <p role="status">{runtime.isError ? messageOf(runtime.error) : runtime.data?.reason}</p>
                )}
                <div className="flex gap-2">
                  <button
                    type="button"
                    className={button}
                    disabled={!variant || !variant.importable || runtimeBlocks || busy}
                    onClick={() => void startImport()}
                  >
                    {busy ? "Downloading and checking…" : usdChosen ? "Import and inspect" : "Import asset"}
                  </button>
                  {busy && (
                    <button type="button" className={button} onClick={() => importing.abort()}>
                      Cancel download
                    </button>
                  )}
                </div>
                {importError && <p role="alert">{importError}</p>}
              </>
            )}
          </section>
        </div>
      )}
    </dialog>
  );
}

function FormatNotes({ provider, format }: { provider: string; format: string | undefined }) {
  return (
    <>
      {provider === "scenario" && (
        <p className="text-neutral-400">
          AI-generated by Scenario. Check geometry, materials and performance for your scene. Rigging and
          animation are not guaranteed.
        </p>
      )}
      {format === "blend" && (
        <p className="text-neutral-400">
          Blender source is copied without running scripts. Inspect it with auto-execution disabled; some
          source scenes may need missing textures.
        </p>
      )}
      {(format === "spz" || format === "ply" || format === "vox" || format === "fbx") && (
        <p className="text-neutral-400">
          Imported as a source asset. Ask your agent to add it to the scene with a compatible renderer. This
          format has no inline 3D preview here.
        </p>
      )}
    </>
  );
}

// One filter of the search: "" stands for every option.
function FilterSelect({
  label,
  allLabel,
  options,
  value,
  disabled,
  onChange,
}: {
  label: string;
  allLabel: string;
  options: readonly { id: string; label: string }[];
  value: string;
  disabled: boolean;
  onChange: (value: string) => void;
}) {
  return (
    <select
      aria-label={label}
      value={value}
      disabled={disabled}
      onChange={(event) => onChange(event.target.value)}
      className="rounded bg-neutral-900 px-1"
    >
      <option value="">{allLabel}</option>
      {options.map((option) => (
        <option key={option.id} value={option.id}>
          {option.label}
        </option>
      ))}
    </select>
  );
}
