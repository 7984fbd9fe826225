// The rig, morph targets and clips the agent reads from a glTF model.
import { useQuery } from "@tanstack/react-query";
import { api } from "../../agent";
import { assetKeys, type ModelInfo, type ProjectAsset } from "../../agent/assets";
import { countText } from "../changeText";

export function rigText(info: ModelInfo): string {
  if (info.skins === 0) return "No skeletal rig in this file";
  return `${countText(info.skins, "skin")} · ${info.joints} joints`;
}

export function clipText(clip: ModelInfo["animations"][number]): string {
  return clip.duration === null ? clip.name : `${clip.name} · ${clip.duration.toFixed(2)} s`;
}

export function ModelFacts({ projectId, asset }: { projectId: string; asset: ProjectAsset }) {
  const info = useQuery({
    queryKey: assetKeys.modelInfo(projectId, asset.path, asset.modified),
    queryFn: () => api.assets.modelInfo(projectId, asset.path),
    staleTime: Infinity,
    retry: false,
  });
  return (
    <div aria-live="polite" className="mt-2 space-y-1 text-neutral-300">
      {info.isPending && <p>Reading rig and animation details…</p>}
      {info.isError && <p className="text-rose-400">{`Model details unavailable: ${info.error.message}`}</p>}
      {info.data && (
        <>
          <p>{rigText(info.data)}</p>
          {info.data.morphTargets > 0 && <p>{`${info.data.morphTargets} morph targets`}</p>}
          <p>{countText(info.data.animations.length, "animation clip")}</p>
          <ul className="max-h-24 overflow-auto font-mono">
            {info.data.animations.map((clip, index) => (
              <li key={`${index}:${clip.name}`}>{clipText(clip)}</li>
            ))}
          </ul>
          <p className="text-neutral-500">
            Ask the agent to place this model in the scene and use its clips. The preview lets you audition
            the model before using it.
          </p>
        </>
      )}
    </div>
  );
}
