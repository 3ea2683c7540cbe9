# Replaces the installation with an unpacked update once the client has ended, then starts
# the client again.
param(
    [int]$AppPid,
    [string]$Source,
    [string]$Target,
    [string]$Work
)

$ErrorActionPreference = 'Stop'

# Work is removed at the end, so it must be an update's own folder and nothing else.
$workName = [System.IO.Path]::GetFileName($Work.TrimEnd('\', '/'))
if (-not $workName.StartsWith('velka_update_', [System.StringComparison]::OrdinalIgnoreCase)) {
    exit 2
}
# Process 0 is not the client.
if ($AppPid -le 0) {
    exit 2
}

function Test-RealFolder([string]$Path) {
    $item = Get-Item -LiteralPath $Path -Force -ErrorAction SilentlyContinue
    return [bool]($item -and $item.PSIsContainer -and
        -not ($item.Attributes -band [System.IO.FileAttributes]::ReparsePoint))
}

# Removes from Into what a partial copy added there: the items of From that Kept (the backup)
# lacks. It never descends through a link.
function Remove-Added([string]$From, [string]$Kept, [string]$Into) {
    foreach ($item in @(Get-ChildItem -LiteralPath $From -Force)) {
        $keptItem = Join-Path -Path $Kept -ChildPath $item.Name
        $intoItem = Join-Path -Path $Into -ChildPath $item.Name
        if (-not (Test-Path -LiteralPath $keptItem)) {
            if (Test-Path -LiteralPath $intoItem) {
                Remove-Item -LiteralPath $intoItem -Recurse -Force
            }
        } elseif ((Test-RealFolder $item.FullName) -and (Test-RealFolder $keptItem) -and
                  (Test-RealFolder $intoItem)) {
            Remove-Added $item.FullName $keptItem $intoItem
        }
    }
}

# 1. The program to restart.
$program = Join-Path -Path $Target -ChildPath 'velka.exe'

# 2. Wait for the client to end; one already gone or still running after 60 s is no error.
try {
    Wait-Process -Id $AppPid -Timeout 60
} catch {
}

# 3. The backup folder.
$backup = Join-Path -Path $Work -ChildPath 'backup'

# 4. Back up the installation, then copy the update over it.
$backedUp = $false
try {
    if (Test-Path -LiteralPath $backup) {
        Remove-Item -LiteralPath $backup -Recurse -Force
    }
    Copy-Item -LiteralPath $Target -Destination $backup -Recurse -Force
    $backedUp = $true
    foreach ($item in @(Get-ChildItem -LiteralPath $Source -Force)) {
        Copy-Item -LiteralPath $item.FullName -Destination $Target -Recurse -Force
    }
} catch {
    # 5. Keep the error; undo a partial copy. A backup that did not finish is never copied
    # back: the installation was not touched yet, and the copy may be cut short.
    $failure = $_
    try {
        # A new folder of its own, so the log is a fresh file that nothing else prepared.
        $logName = 'velka-update-log.' + [System.Guid]::NewGuid().ToString('N')
        $logFolder = Join-Path -Path $env:TEMP -ChildPath $logName
        $null = [System.IO.Directory]::CreateDirectory($logFolder)
        $log = Join-Path -Path $logFolder -ChildPath 'velka_update_error.log'
        $failure | Out-File -LiteralPath $log -NoClobber
    } catch {
    }
    if ($backedUp) {
        try {
            Remove-Added $Source $backup $Target
        } catch {
        }
        $saved = @(Get-ChildItem -LiteralPath $backup -Force -ErrorAction SilentlyContinue)
        foreach ($item in $saved) {
            try {
                Copy-Item -LiteralPath $item.FullName -Destination $Target -Recurse -Force
            } catch {
            }
        }
    }
}

# 6. Start the program again in every case. Start-Process would read its paths as wildcards.
$start = New-Object -TypeName System.Diagnostics.ProcessStartInfo
$start.FileName = $program
$start.WorkingDirectory = $Target
$start.UseShellExecute = $true
$null = [System.Diagnostics.Process]::Start($start)

# 7. Remove the work folder.
try {
    Remove-Item -LiteralPath $Work -Recurse -Force
} catch {
}
